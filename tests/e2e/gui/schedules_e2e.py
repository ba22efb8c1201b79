""""Pianifica…" as a user meets it: the built program on a real X server
against tds-test-server, driven with real clicks and keys. On the Databases
page "Vendite" is selected and "Pianifica…" opens the dialog; a nightly
schedule is named, its file typed with the words' buttons, verified and with
old backups deleted, and added: the systemd user units it writes (in the
scenario's own configuration folder, no user manager in reach) run the
program beside the window with the job's command line, and the dialog lists
the schedule. Then it is removed, after the question.

    dbus-run-session -- /usr/bin/python3 schedules_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the dialog listing the new schedule is saved as
schedules-dialog.png in DIR.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ScenarioError, TestServer, program_dir, scenario_arguments  # noqa: E402

DATABASES = ["master", "Vendite", "Acquisti"]
ADDED = ("La pianificazione «Notte» è stata aggiunta: partirà dal prossimo accesso di questo utente, perché ora "
         "il suo gestore dei servizi non è in funzione.")


def expect(what, actual, expected):
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


def within(program, root, role, name, timeout=10.0):
    """The one control with that role and name inside `root` (the page
    beneath shows controls of the same names)."""
    deadline = time.monotonic() + timeout
    while True:
        found, pending = [], list(root.accessible)
        while pending:
            acc = pending.pop(0)
            if acc is None:
                continue
            if acc.getRoleName() == role and acc.name == name:
                found.append(acc)
            pending.extend(list(acc))
        if len(found) == 1:
            return type(root)(program.desktop, found[0])
        if time.monotonic() >= deadline:
            raise ScenarioError(f"{len(found)} controls [{role}] {name!r} in the dialog")
        time.sleep(0.1)


def main(bin_dir, screenshots=None):
    with tempfile.TemporaryDirectory(prefix="quorvane-schedules-") as work:
        scenario(bin_dir, work, screenshots)
    return 0


def scenario(bin_dir, work, screenshots):
    databases_file = os.path.join(work, "databases.txt")
    server_disk = os.path.join(work, "server")
    os.mkdir(server_disk)
    # No user service manager in reach: systemctl only writes and links.
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    units = os.path.join(os.environ["XDG_CONFIG_HOME"], "systemd", "user")
    with open(databases_file, "w", encoding="utf-8") as out:
        out.write("".join(name + "\n" for name in DATABASES))
    server = TestServer(bin_dir, server_disk, databases_file)
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{server.port}", "user": "sa",
                                    "password": "secret"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder,
                                    env={"XDG_RUNTIME_DIR": runtime})
            program.find("push button", "Avanti").click()
            program.find("list item", "Vendite").click()
            program.find("push button", "Pianifica…").click()
            dialog = program.find("dialog", "Pianificazioni di Sede")
            within(program, dialog, "radio button", "Solo «Vendite»")

            within(program, dialog, "text", "Nome").click()
            desktop.type_text("Notte")
            within(program, dialog, "text", "File").click()
            desktop.type_text("D:\\Backup\\")
            within(program, dialog, "push button", "{database}").click()
            within(program, dialog, "text", "File").click()
            desktop.key("End")
            desktop.type_text("_")
            within(program, dialog, "push button", "{date}").click()
            desktop.type_text(".bak")
            within(program, dialog, "check box", "Verifica al termine").click()
            within(program, dialog, "check box", "Elimina i backup più vecchi di").click()
            within(program, dialog, "push button", "Aggiungi pianificazione").click()
            program.find("label", ADDED)
            program.find("push button", "OK").click()
            program.wait_gone("label", ADDED)

            with open(os.path.join(units, "quorvane-Notte.service"), encoding="utf-8") as unit:
                service = unit.read()
            expect("the service's command line", [line for line in service.splitlines() if line.startswith("ExecStart=")],
                   [f'ExecStart="{folder}/quorvane" "Sede" "Vendite" "D:\\\\Backup\\\\{{database}}_{{date}}.bak" '
                    '"--verify" "--keep-days" "14"'])
            with open(os.path.join(units, "quorvane-Notte.timer"), encoding="utf-8") as unit:
                expect("the timer's time", "OnCalendar=*-*-* 02:00:00" in unit.read().splitlines(), True)
            within(program, dialog, "table cell", "ogni giorno alle 02:00")
            if screenshots:
                time.sleep(0.3)
                desktop.screenshot(os.path.join(screenshots, "schedules-dialog.png"), crop=dialog.extents())

            within(program, dialog, "table cell", "Notte").click()
            within(program, dialog, "push button", "Rimuovi").click()
            program.find("label", "Rimuovere la pianificazione «Notte»?")
            program.find("push button", "Sì").click()
            program.wait_gone("label", "Rimuovere la pianificazione «Notte»?")
            deadline = time.monotonic() + 10
            while os.path.exists(os.path.join(units, "quorvane-Notte.timer")) and time.monotonic() < deadline:
                time.sleep(0.1)
            expect("the units left", sorted(f for f in os.listdir(units) if f.startswith("quorvane-")), [])
            within(program, dialog, "push button", "Chiudi").click()
            program.wait_gone("dialog", "Pianificazioni di Sede")
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*scenario_arguments(sys.argv)))
