"""The Databases page as a user meets it: the built program on a real X server
against tds-test-server, found through its accessibility tree and driven with
real clicks and keys. The list fills in the server's order, a backup without a
selection is refused, a backup named as a path of the Windows server reaches
the server as typed, and a database created meanwhile shows after a refresh.

    dbus-run-session -- /usr/bin/python3 databases_page_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the server takes its time over the backup, and the list
filled and the busy notice with its progress bar and "Annulla" during that
backup are saved as PNG files in DIR.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ScenarioError, TestServer, program_dir  # noqa: E402

DATABASES = ["master", "Vendite", "Città", "acquisti", "model"]
WINDOWS_PATH_TYPED = "D:\\Backup\\prova"
WINDOWS_PATH_WRITTEN = "D:\\Backup\\prova.bak"
NOTICE = "Backup di Città in D:\\Backup\\prova.bak in corso…"


def expect(what, actual, expected):
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


def in_name_order(names):
    """The names as a server lists them: in name order, capitals aside."""
    return sorted(names, key=str.casefold)


def write_databases(path, names):
    with open(path, "w", encoding="utf-8") as out:
        out.write("".join(name + "\n" for name in names))



def list_items(program):
    database_list = program.find("list", "Lista databases")
    items = [child for child in database_list.accessible if child is not None]
    return [item.name for item in items], [item.name for item in items
                                            if item.getState().contains(program.desktop._atspi.STATE_SELECTED)]


def wait_for_items(program, expected, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        names, selected = list_items(program)
        if names == expected or time.monotonic() >= deadline:
            return names, selected
        time.sleep(0.1)


def click_item(program, name):
    for node in program.nodes("list item", name):
        node.click()
        return
    raise ScenarioError(f"no list item {name!r}")


def close_message(program, caption, text):
    """Checks the message box's caption and text, then presses its OK."""
    role = program.find(None, caption).role
    expect(f"the text of {caption!r}", [n.name for n in program.nodes("label") if n.name == text], [text])
    program.find("push button", "OK").click()
    program.wait_gone(role, caption)


def main(bin_dir, screenshots=None):
    work = tempfile.mkdtemp(prefix="quorvane-databases-")
    databases_file = os.path.join(work, "databases.txt")
    server_disk = os.path.join(work, "server")
    os.mkdir(server_disk)
    write_databases(databases_file, DATABASES)
    server = TestServer(bin_dir, server_disk, databases_file, backup_delay_ms=2500 if screenshots else 0)
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{server.port}", "user": "sa",
                                    "password": "secret"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            frame = program.find("frame", "Quorvane")

            program.find("push button", "Avanti").click()
            program.find("push button", "Aggiorna lista databases")
            names, selected = wait_for_items(program, in_name_order(DATABASES))
            expect("the list after Avanti, in the server's order", names, in_name_order(DATABASES))
            expect("the selection after Avanti", selected, [])
            if screenshots:
                desktop.screenshot(os.path.join(screenshots, "databases-list.png"), crop=frame.extents())

            program.find("push button", "Backup database selezionato").click()
            close_message(program, "Errore", "Non hai specificato nessun database per il quale fare il backup.")

            click_item(program, "Città")
            expect("the selection after a click", list_items(program)[1], ["Città"])
            program.find("push button", "Backup database selezionato").click()
            program.find(None, "Backup database", timeout=15)
            window = frame.extents()
            desktop.type_text(WINDOWS_PATH_TYPED)
            desktop.key("Return")
            if screenshots:
                time.sleep(0.5)
                desktop.screenshot(os.path.join(screenshots, "databases-backup-running.png"), crop=window)
            close_message(program, "Backup completato", "Il backup di Città è stato completato.")
            expect("the file the server wrote", os.listdir(server_disk), [WINDOWS_PATH_WRITTEN])
            expect("the list and selection after the backup", list_items(program), (in_name_order(DATABASES), ["Città"]))
            expect("the busy notice after the backup", program.nodes("label", NOTICE), [])

            write_databases(databases_file, DATABASES + ["Nuovo"])
            program.find("push button", "Aggiorna lista databases").click()
            names, selected = wait_for_items(program, in_name_order(DATABASES + ["Nuovo"]))
            expect("the list after Aggiorna lista databases", names, in_name_order(DATABASES + ["Nuovo"]))
            expect("the selection after Aggiorna lista databases", selected, [])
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
