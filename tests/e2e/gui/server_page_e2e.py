"""The Server page as a user meets it: the built program on a real X server,
driven through its accessibility tree with real clicks and keys, against the
TDS test server.

    dbus-run-session -- /usr/bin/python3 server_page_e2e.py BIN_DIR

A saved connection is tested (reachable and unreachable), a new one is typed
in with Tab between the fields and saved by clicking another row; the table
then passes the independent dBase reader's check, holds the new row with its
password protected, and an unattended backup through it succeeds. No text the
window offers anywhere holds a clear password.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, Node, ScenarioError, program_dir  # noqa: E402

PASSWORD = "Secret-e2e-7"
OTHER_PASSWORD = "Altra-Pw-3"


def expect(what, actual, expected):
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


class TestServer:
    """tds-test-server as a child process, stopped on leaving."""

    def __init__(self, bin_dir):
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "tds-test-server"), "--login", f"sa:{PASSWORD}", "--database", "Vendite"],
            stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            self.stop()
            raise ScenarioError(f"tds-test-server said {first!r}")
        self.port = int(first[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def answer_box(program, caption):
    """The message box with that caption: its text, after closing it with OK
    (a real click)."""
    box = program.find("alert", caption, timeout=30)
    inside = list(_descendants(box.accessible))
    texts = [a.name for a in inside if a.getRoleName() == "label" and a.name]
    ok = [a for a in inside if a.getRoleName() == "push button" and a.name == "OK"]
    if len(ok) != 1:
        raise ScenarioError(f"no OK button in {caption!r}")
    Node(program.desktop, ok[0]).click()
    program.wait_gone("alert", caption)
    return "\n".join(texts)


def _descendants(acc):
    for child in acc:
        if child is not None:
            yield child
            yield from _descendants(child)


def expect_no_clear_password(program, what):
    leaks = []
    for node in program.nodes(showing=False):
        try:
            texts = [node.name, node.text(), node.accessible.description]
        except Exception:  # a node that went away while we looked
            continue
        for secret in (PASSWORD, OTHER_PASSWORD):
            if any(secret in (t or "") for t in texts):
                leaks.append(repr(node))
    expect(f"controls holding a clear password {what}", leaks, [])


def cell(program, description):
    return program.find("table cell", description)


def main(bin_dir):
    oracle = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "dbf-oracle", "build", "dbf-oracle")
    with TestServer(bin_dir) as server:
        address = f"127.0.0.1:{server.port}"
        folder = program_dir(bin_dir, [
            {"descr": "Raggiungibile", "host": address, "user": "sa", "password": PASSWORD},
            {"descr": "Spento", "host": "127.0.0.1:1", "user": "sa", "password": OTHER_PASSWORD}])
        try:
            with Desktop() as desktop:
                program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
                program.find("frame", "Quorvane")
                expect("the current page", program.current_page(), "Server")
                expect_no_clear_password(program, "at the start")

                cell(program, "Raggiungibile").click()
                program.find("push button", "Test connessione").click()
                expect("the test of a reachable server", answer_box(program, "Test"), "Connessione riuscita ")

                cell(program, "Spento").click()
                expect("the host shown for the row clicked",
                       program.find("text", "Host (\\istanza se necessario)").text(), "127.0.0.1:1")
                program.find("push button", "Test connessione").click()
                text = answer_box(program, "Error")
                expect("the test of an unreachable server reports a database error",
                       text.startswith("A database error has occurred. Technical error message: "), True)

                # A new saved connection, typed in as a user does.
                cell(program, "Raggiungibile").click()
                desktop.key("Insert")
                description = program.find("text", "Descrizione connessione")
                expect("the description edit has the focus after Insert", description.has_state("focused"),
                       True)
                expect("the port of the new row", program.find("text", "Porta (0=pred)").text(), "0")
                desktop.type_text("Nuova sede")
                desktop.key("Tab")
                desktop.type_text(address)
                desktop.key("Tab")  # the port edit: Tab selects its text
                desktop.type_text(str(server.port))
                desktop.key("Tab")
                desktop.type_text("sa")
                desktop.key("Tab")
                desktop.type_text(PASSWORD)
                expect("the password edit shows mask characters only",
                       set(program.find("password text", "Password").text()) <= {"\u25cf", "*", "\u2022"}, True)
                expect_no_clear_password(program, "while typing")
                cell(program, "Spento").click()
                cell(program, "Nuova sede")
                expect_no_clear_password(program, "after saving")

                program.choose_menu("File", "Esci")
                expect("the exit status after Esci", program.wait_exit(), 0)

            check = subprocess.run([oracle, "check", folder], capture_output=True, text=True)
            expect("dbf-oracle check", (check.returncode, check.stderr), (0, ""))
            dump = subprocess.run([oracle, "dump", folder], capture_output=True, text=True, check=True).stdout
            rows = {line.split("|")[0]: line.split("|") for line in dump.splitlines()}
            expect("the new row as stored", rows.get("Nuova sede", [])[:4],
                   ["Nuova sede", address, str(server.port), "sa"])
            expect("its password stored protected", rows["Nuova sede"][4].startswith("QV-XCHACHA20POLY1305:"), True)
            expect("no clear password in the table", PASSWORD in dump or OTHER_PASSWORD in dump, False)

            backup = subprocess.run([os.path.join(folder, "quorvane"), "Nuova sede", "Vendite",
                                     "D:\\Backup\\vendite.bak"], capture_output=True, text=True, timeout=60,
                                    env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
            expect("the unattended backup through the new row", (backup.returncode, backup.stderr), (0, ""))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
