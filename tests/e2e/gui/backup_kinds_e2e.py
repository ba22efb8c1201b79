"""The kinds of backup on the Databases page as a user meets them: the built
program on a real X server against tds-test-server, driven with real clicks
and keys. master is in the SIMPLE recovery model, so its log cannot be chosen;
Vendite is in FULL and its log has had no backup, which the page flags. A full
backup of Vendite is taken, then its log, into the .trn file the dialog
offers; afterwards the flag is gone and the history names the latest backup
of each kind. "Solo copia" does not apply to a differential backup.

    dbus-run-session -- /usr/bin/python3 backup_kinds_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the page after the log backup is saved as
databases-kinds.png in DIR.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ServedFolders, expect, run_scenario, wait_for  # noqa: E402

DATABASES = ["master", "Vendite", "Acquisti"]
KINDS = ["Completo", "Differenziale", "Log delle transazioni"]
FULL_TYPED = "D:\\Backup\\Vendite"
FULL_WRITTEN = "D:\\Backup\\Vendite.bak"
LOG_WRITTEN = "D:\\Backup\\Vendite.trn"
DUE = "Nessun backup del log nelle ultime 24 ore"


def kinds_checked(program):
    return [program.find("radio button", name).has_state("checked") for name in KINDS]


def labels_starting(program, start):
    return [n.name for n in program.nodes("label") if n.name.startswith(start)]


def back_up(program, desktop, typed, done):
    program.find("push button", "Backup database selezionato").click()
    program.find(None, "Backup database", timeout=15)
    if typed:
        desktop.type_text(typed)
    desktop.key("Return")
    program.find("label", done, timeout=30)
    program.find("push button", "OK").click()


def main(bin_dir, screenshots=None):
    with ServedFolders(bin_dir, DATABASES) as served, Desktop() as desktop:
        program = desktop.start([os.path.join(served.folder, "quorvane")], cwd=served.folder)
        frame = program.find("frame", "Quorvane")
        program.find("push button", "Avanti").click()
        program.find("list item", "master").click()
        expect("the kind at start", kinds_checked(program), [True, False, False])
        program.find("label", "Modello di recupero: SIMPLE")
        expect("a log backup of a SIMPLE database",
               program.find("radio button", "Log delle transazioni").has_state("enabled"), False)
        expect("a SIMPLE database's log is not flagged", program.nodes("label", DUE), [])

        program.find("list item", "Vendite").click()
        program.find("label", "Modello di recupero: FULL")
        program.find("label", DUE)
        expect("a log backup of a FULL database",
               program.find("radio button", "Log delle transazioni").has_state("enabled"), True)

        back_up(program, desktop, FULL_TYPED, "Il backup di Vendite è stato completato.")
        program.find("radio button", "Log delle transazioni").click()
        wait_for("the log chosen", lambda: kinds_checked(program) == [False, False, True])
        # The name chosen last comes back as a .trn file: Return takes it.
        back_up(program, desktop, None, "Il backup del log di Vendite è stato completato.")
        expect("the files the server wrote", sorted(os.listdir(served.server_disk)),
               [FULL_WRITTEN, LOG_WRITTEN])

        wait_for("the history of every kind", lambda: labels_starting(program, "Ultimo completo: "))
        line = labels_starting(program, "Ultimo completo: ")[0].replace("\n", "  ")
        expect("no differential backup yet", "  differenziale: nessuno  log: " in line, True)
        expect("the one-line history gives way", labels_starting(program, "Ultimo backup completo: "), [])
        wait_for("the flag gone", lambda: not program.nodes("label", DUE))
        if screenshots:
            time.sleep(0.3)
            desktop.screenshot(os.path.join(screenshots, "databases-kinds.png"), crop=frame.extents())

        program.find("radio button", "Differenziale").click()
        wait_for("copy-only not for a differential backup",
                 lambda: not program.find("check box", "Solo copia (COPY_ONLY)").has_state("enabled"))
    return 0


if __name__ == "__main__":
    run_scenario(main)
