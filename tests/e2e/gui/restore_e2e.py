"""Backups and their restore as a user meets them: the built program on a real
X server against tds-test-server, driven with real clicks and keys. Vendite
is backed up in full, then its log, with "Prova il ripristino" ticked, which
each completion says passed; "Ripristina…" then opens the restore dialog,
which lists both backups as the server recorded them, marked as what the
restore takes, offers a moment since log backups allow one, and proposes
Vendite_ripristino; "Ripristina" restores the chain there, the completion says
so, and the list shows the new database.

    dbus-run-session -- /usr/bin/python3 restore_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the dialog is saved as restore-dialog.png and the page
with the restored database as databases-restored.png in DIR.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from backup_kinds_e2e import back_up  # noqa: E402
from quorvane_gui import Desktop, ServedFolders, expect, run_scenario, wait_for  # noqa: E402

DATABASES = ["master", "Vendite", "Acquisti"]
TYPED = "D:\\Backup\\Vendite"
WRITTEN = "D:\\Backup\\Vendite.bak"
LOG_WRITTEN = "D:\\Backup\\Vendite.trn"
TESTED = ("Il backup di Vendite è stato completato. La prova del ripristino è riuscita: DBCC CHECKDB non ha "
          "trovato errori nella copia.")
RESTORED = "Il database Vendite_ripristino è stato ripristinato."


def main(bin_dir, screenshots=None):
    with ServedFolders(bin_dir, DATABASES, fixed_list=False) as served, Desktop() as desktop:
        program = desktop.start([os.path.join(served.folder, "quorvane")], cwd=served.folder)
        frame = program.find("frame", "Quorvane")
        program.find("push button", "Avanti").click()
        program.find("list item", "Vendite").click()

        program.find("check box", "Prova il ripristino").click()
        wait_for("the test restore ticked", lambda: program.find("check box", "Prova il ripristino")
                 .has_state("checked"))
        back_up(program, desktop, TYPED, TESTED)
        program.find("radio button", "Log delle transazioni").click()
        wait_for("the log chosen", lambda: program.find("radio button", "Log delle transazioni")
                 .has_state("checked"))
        # The name chosen last comes back as a .trn file: Return takes it.
        back_up(program, desktop, None, TESTED.replace("Il backup di", "Il backup del log di"))
        expect("the files the server wrote", sorted(os.listdir(served.server_disk)), [WRITTEN, LOG_WRITTEN])

        program.find("push button", "Ripristina…").click()
        dialog = program.find("dialog", "Ripristino di Vendite", timeout=15)
        program.find("label", "Da ripristinare: 2 backup, segnati con ✓.", timeout=15)
        expect("a moment offered", program.find("spin button", "Fino al momento").has_state("enabled"), True)
        expect("the new name proposed", program.find("text", "Nome del nuovo database").text(),
               "Vendite_ripristino")
        expect("the new database chosen", program.find("radio button", "In un nuovo database:")
               .has_state("checked"), True)
        for file in (WRITTEN, LOG_WRITTEN):
            expect(f"{file} listed as the server recorded it", [n for n in program.nodes() if n.name == file] != [],
                   True)
        if screenshots:
            time.sleep(0.3)
            desktop.screenshot(os.path.join(screenshots, "restore-dialog.png"), crop=dialog.extents())
        program.find("push button", "Ripristina").click()

        program.find("label", RESTORED, timeout=30)
        program.find("push button", "OK").click()
        program.find("list item", "Vendite_ripristino", timeout=15)
        if screenshots:
            program.find("list item", "Vendite_ripristino").click()
            time.sleep(0.5)
            desktop.screenshot(os.path.join(screenshots, "databases-restored.png"), crop=frame.extents())
    return 0


if __name__ == "__main__":
    run_scenario(main)
