"""The Databases page's backup options as a user meets them: the built program
on a real X server against tds-test-server, driven with real clicks and keys.
"Verifica al termine" and "Solo copia (COPY_ONLY)" are ticked, the backup is
taken and read back, and afterwards the line under the button names the backup
just made; a database never backed up has no line. (The test server reads a
file back at once, too fast for "Verifica in corso…" to be seen here: the
offscreen tests check that notice.)

    dbus-run-session -- /usr/bin/python3 backup_options_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the page with its options ticked and the last-backup line
is saved as databases-options.png in DIR.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ScenarioError, TestServer, program_dir  # noqa: E402

DATABASES = ["master", "Vendite", "Acquisti"]
PATH_TYPED = "D:\\Backup\\Vendite"
PATH_WRITTEN = "D:\\Backup\\Vendite.bak"
OPTIONS = ["Verifica al termine", "Solo copia (COPY_ONLY)", "Comprimi"]


def expect(what, actual, expected):
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


def checked(program, name):
    box = program.find("check box", name)
    return box.accessible.getState().contains(program.desktop._atspi.STATE_CHECKED)


def last_backup_lines(program):
    return [n.name for n in program.nodes("label") if n.name.startswith("Ultimo backup completo: ")]


def main(bin_dir, screenshots=None):
    work = tempfile.mkdtemp(prefix="quorvane-options-")
    databases_file = os.path.join(work, "databases.txt")
    server_disk = os.path.join(work, "server")
    os.mkdir(server_disk)
    with open(databases_file, "w", encoding="utf-8") as out:
        out.write("".join(name + "\n" for name in DATABASES))
    # Slow enough for the notices to be seen, and the read-back too.
    server = TestServer(bin_dir, server_disk, databases_file, backup_delay_ms=1500)
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{server.port}", "user": "sa",
                                    "password": "secret"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            frame = program.find("frame", "Quorvane")
            program.find("push button", "Avanti").click()
            program.find("list item", "Vendite").click()
            expect("the options at start", [checked(program, name) for name in OPTIONS], [False, False, False])
            expect("the last backup of a database never backed up", last_backup_lines(program), [])

            program.find("check box", "Verifica al termine").click()
            program.find("check box", "Solo copia (COPY_ONLY)").click()
            expect("the options ticked", [checked(program, name) for name in OPTIONS], [True, True, False])

            program.find("push button", "Backup database selezionato").click()
            program.find(None, "Backup database", timeout=15)
            desktop.type_text(PATH_TYPED)
            desktop.key("Return")
            program.find("label", "Il backup di Vendite è stato completato.", timeout=30)
            program.find("push button", "OK").click()
            expect("the file the server wrote", os.listdir(server_disk), [PATH_WRITTEN])

            deadline = time.monotonic() + 10
            while not last_backup_lines(program) and time.monotonic() < deadline:
                time.sleep(0.1)
            lines = last_backup_lines(program)
            expect("one last-backup line", len(lines), 1)
            expect("the file it names", lines[0].endswith(" — " + PATH_WRITTEN), True)
            if screenshots:
                time.sleep(0.3)
                desktop.screenshot(os.path.join(screenshots, "databases-options.png"), crop=frame.extents())

            program.find("list item", "Acquisti").click()
            deadline = time.monotonic() + 10
            while last_backup_lines(program) and time.monotonic() < deadline:
                time.sleep(0.1)
            expect("the line for a database never backed up", last_backup_lines(program), [])
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    shots = None
    if len(sys.argv) == 4 and sys.argv[2] == "--screenshots":
        shots = os.path.abspath(sys.argv[3])
    sys.exit(main(sys.argv[1], shots))
