"""Server work without a frozen window, as a user meets it: the built program
on a real X server against tds-test-server, found through its accessibility
tree and driven with real clicks and keys.

During a 10 s backup the window answers the accessibility tree within a
second and its progress bar rises; closing the window asks whether to cancel
the backup, and No keeps it; "Annulla" asks, and Sì stops it (the server records the
attention) and "Backup annullato" follows. After the server drops the
connection, "Aggiorna lista databases" lists again and a backup goes through.

    dbus-run-session -- /usr/bin/python3 server_work_e2e.py BIN_DIR [--screenshots DIR]

With --screenshots the question asked on closing during a backup is saved as
a PNG file in DIR (databases_page_e2e.py takes the busy notice).
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ScenarioError, TestServer, program_dir  # noqa: E402
from databases_page_e2e import close_message, click_item, expect, in_name_order, wait_for_items, write_databases  # noqa: E402

DATABASES = ["master", "Vendite", "acquisti"]
BACKUP_DELAY_MS = 10000
BAR = "Avanzamento del backup"
QUESTION = "Un backup è in corso. Annullare il backup e uscire?"



def bar_value(program):
    """The progress bar's value, and how long the accessibility tree took to
    find it and answer."""
    started = time.monotonic()
    bar = program.find("progress bar", BAR, timeout=1.0)
    value = bar.accessible.queryValue().currentValue
    return value, time.monotonic() - started


def start_backup(program, database, path):
    click_item(program, database)
    program.find("push button", "Backup database selezionato").click()
    program.find(None, "Backup database", timeout=15)
    program.desktop.type_text(path)
    program.desktop.key("Return")


def main(bin_dir, screenshots=None):
    work = tempfile.mkdtemp(prefix="quorvane-server-work-")
    databases_file = os.path.join(work, "databases.txt")
    server_disk = os.path.join(work, "server")
    os.mkdir(server_disk)
    write_databases(databases_file, DATABASES)
    server = TestServer(bin_dir, server_disk, databases_file, backup_delay_ms=BACKUP_DELAY_MS)
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{server.port}", "user": "sa",
                                    "password": "secret"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            program.find("frame", "Quorvane")
            program.find("push button", "Avanti").click()
            wait_for_items(program, in_name_order(DATABASES))

            start_backup(program, "Vendite", "D:\\Backup\\vendite")
            # The window answers while the server works, and the bar follows
            # the server's reports.
            values = []
            for _ in range(4):
                value, took = bar_value(program)
                if took >= 1.0:
                    raise ScenarioError(f"the tree took {took:.2f} s to answer during the backup")
                values.append(value)
                time.sleep(0.7)
            print(f"ok: the tree answered within a second; the bar read {values}")
            if not values[-1] > values[0]:
                raise ScenarioError(f"the progress bar did not rise: {values}")
            program.find("label", "Backup di Vendite in D:\\Backup\\vendite.bak in corso…")

            # Closing asks first; No keeps the backup and the window.
            program.choose_menu("File", "Esci")
            question = message_box(program, "Quorvane")
            expect("the question on closing", [n.name for n in program.nodes("label") if n.name == QUESTION],
                   [QUESTION])
            if screenshots:
                desktop.screenshot(os.path.join(screenshots, "cancel-question.png"), crop=question.extents())
            program.find("push button", "No").click()
            program.wait_gone("label", QUESTION)
            bar_value(program)

            # "Annulla" asks first; Sì stops the backup.
            program.find("push button", "Annulla").click()
            message_box(program, "Quorvane")
            program.find("push button", "Sì").click()
            close_message(program, "Backup annullato", "Il backup di Vendite è stato annullato.")
            expect("the attentions the server received", server.attentions(), 1)
            expect("the files the server wrote", os.listdir(server_disk), [])
            expect("the bar after the cancel", program.nodes("progress bar", BAR), [])

            # The server drops the connection: the list comes back all the same.
            server.drop_connections()
            write_databases(databases_file, DATABASES + ["Nuovo"])
            program.find("push button", "Aggiorna lista databases").click()
            names, _ = wait_for_items(program, in_name_order(DATABASES + ["Nuovo"]))
            expect("the list after the server dropped the connection", names, in_name_order(DATABASES + ["Nuovo"]))

            start_backup(program, "Nuovo", "D:\\Backup\\nuovo")
            close_message_within(program, "Backup completato", "Il backup di Nuovo è stato completato.",
                                 BACKUP_DELAY_MS / 1000 + 10)
            expect("the file the server wrote", os.listdir(server_disk), ["D:\\Backup\\nuovo.bak"])
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    return 0


def message_box(program, caption, timeout=10.0):
    """The message box with that caption (the frame may bear the same)."""
    deadline = time.monotonic() + timeout
    while True:
        found = [n for n in program.nodes(None, caption) if n.role in ("alert", "dialog")]
        if len(found) == 1:
            return found[0]
        if time.monotonic() >= deadline:
            raise ScenarioError(f"{len(found)} message boxes {caption!r}; the tree:\n" + program.tree())
        time.sleep(0.1)


def close_message_within(program, caption, text, timeout):
    program.find(None, caption, timeout=timeout)
    close_message(program, caption, text)


if __name__ == "__main__":
    shots = None
    if len(sys.argv) == 4 and sys.argv[2] == "--screenshots":
        shots = os.path.abspath(sys.argv[3])
    sys.exit(main(sys.argv[1], shots))
