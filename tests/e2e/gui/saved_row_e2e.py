"""The connection follows the saved row, and a running backup is not thrown
away by one click, as a user meets them: the built program on a real X server
against two tds-test-servers with different databases, found through its
accessibility tree and driven with real clicks and keys.

A saved connection points to the first server. The user types the second
server's address into Host, presses "Test connessione" (it succeeds), then
drops the edit with the navigator's Cancel: Host shows the saved server, the
Databases page names it and lists its databases, and the backup goes to it.
During that backup "Annulla" asks first, and No lets the backup end.

    dbus-run-session -- /usr/bin/python3 saved_row_e2e.py BIN_DIR
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, TestServer, program_dir  # noqa: E402
from databases_page_e2e import close_message, click_item, expect, wait_for_items, write_databases  # noqa: E402
from server_work_e2e import close_message_within, message_box  # noqa: E402

SAVED_DATABASES = ["alpha", "beta"]
OTHER_DATABASES = ["altrove"]
BACKUP_DELAY_MS = 3000
HOST = "Host (\\istanza se necessario)"


def start_server(bin_dir, work, name, databases, delay_ms=0):
    disk = os.path.join(work, name)
    os.mkdir(disk)
    listing = os.path.join(work, name + ".txt")
    write_databases(listing, databases)
    return TestServer(bin_dir, disk, listing, backup_delay_ms=delay_ms), disk


def main(bin_dir):
    work = tempfile.mkdtemp(prefix="quorvane-saved-row-")
    saved, saved_disk = start_server(bin_dir, work, "saved", SAVED_DATABASES, BACKUP_DELAY_MS)
    other, other_disk = start_server(bin_dir, work, "other", OTHER_DATABASES)
    saved_address = f"127.0.0.1:{saved.port}"
    folder = program_dir(bin_dir, [{"descr": "Alfa", "host": saved_address, "user": "sa", "password": "secret"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            program.find("frame", "Quorvane")

            # Another server's address typed into Host, tested, then dropped.
            program.find("text", HOST).click()
            desktop.key("ctrl+a")
            desktop.type_text(f"127.0.0.1:{other.port}")
            program.find("push button", "Test connessione").click()
            close_message(program, "Test", "Connessione riuscita ")
            program.find("push button", "Cancel").click()
            expect("Host after the edit was dropped", program.find("text", HOST).text(), saved_address)

            program.find("push button", "Avanti").click()
            names, _ = wait_for_items(program, SAVED_DATABASES)
            expect("the databases listed after Avanti", names, SAVED_DATABASES)
            expect("the server the page names",
                   [n.name for n in program.nodes("label") if n.name.startswith("Server: ")],
                   [f"Server: Alfa ({saved_address})"])

            # The backup goes to the saved server; Annulla asks, No keeps it.
            click_item(program, "beta")
            program.find("push button", "Backup database selezionato").click()
            program.find(None, "Backup database", timeout=15)
            desktop.type_text("D:\\Backup\\beta")
            desktop.key("Return")
            program.find("label", "Backup di beta in D:\\Backup\\beta.bak in corso…")
            program.find("push button", "Annulla").click()
            question = "Annullare il backup di beta?"
            message_box(program, "Quorvane")
            expect("the question on Annulla", [n.name for n in program.nodes("label") if n.name == question],
                   [question])
            program.find("push button", "No").click()
            program.wait_gone("label", question)
            close_message_within(program, "Backup completato", "Il backup di beta è stato completato.",
                                 BACKUP_DELAY_MS / 1000 + 10)
            expect("the attentions the saved server received", saved.attentions(), 0)
            expect("the file the saved server wrote", os.listdir(saved_disk), ["D:\\Backup\\beta.bak"])
            expect("the files the other server wrote", os.listdir(other_disk), [])
    finally:
        saved.stop()
        other.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
