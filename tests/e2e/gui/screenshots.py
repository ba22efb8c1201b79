"""Takes the screenshots README shows: the main window on each page and the
about box, on a fresh Xvfb display, as the built program draws them.

    dbus-run-session -- /usr/bin/python3 tests/e2e/gui/screenshots.py BIN_DIR docs/images
"""
import os
import shutil
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, program_dir  # noqa: E402

CONNECTIONS = [
    {"descr": "Produzione", "host": "sql01\\PROD", "user": "backup", "password": "x"},
    {"descr": "Sede", "host": "192.168.10.5", "port": 1433, "user": "sa", "password": "x"},
    {"descr": "Vendite", "host": "vendite.lan", "user": "backup", "password": "x"},
]


class SilentServer:
    """A loopback port that accepts connections and never answers."""

    def __enter__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self._socket.listen(8)
        self.address = f"127.0.0.1:{self._socket.getsockname()[1]}"
        return self

    def __exit__(self, *exc):
        self._socket.close()
        return False


def main(bin_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    folder = program_dir(bin_dir, CONNECTIONS)
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            window = program.find("frame", "Quorvane").extents()
            program.find("push button", "Avanti")
            desktop.screenshot(os.path.join(out_dir, "main-window.png"), window)
            program.find("page tab", "Databases").click()
            # The page lists the first saved connection's databases as it is
            # shown; its host does not exist here, so the report follows the
            # painted page: answer it before the picture.
            program.find("alert", "Quorvane")
            desktop.key("Return")
            program.wait_gone("alert", "Quorvane")
            program.find("push button", "Indietro")
            desktop.screenshot(os.path.join(out_dir, "databases-page.png"), window)
            program.find("push button", "Indietro").click()
            # A login to a server that does not answer: its notice names it.
            program.find("table cell", "Sede").click()
            with SilentServer() as silent:
                program.find("text", "Host (\\istanza se necessario)").click()
                desktop.key("ctrl+a")
                desktop.type_text(silent.address)
                program.find("push button", "Test connessione").click()
                program.find("label", f"Connessione a {silent.address} in corso…")
                program.find("push button", "Annulla")
                time.sleep(1.2)
                desktop.screenshot(os.path.join(out_dir, "login-notice.png"), window)
                program.find("push button", "Annulla").click()
                program.wait_gone("push button", "Annulla")
            # Closing while the row is edited asks first.
            program.choose_menu("File", "Esci")
            question = program.find("label", "Salvare le modifiche a «Sede»?")
            box = [n for n in program.nodes(None, "Quorvane") if n.role in ("alert", "dialog")][0]
            desktop.screenshot(os.path.join(out_dir, "save-question.png"), box.extents())
            program.find("push button", "Annulla").click()
            program.wait_gone("label", question.name)
            program.find("push button", "Cancel").click()
            program.choose_menu("?", "Informazioni")
            box = program.find("dialog", "Quorvane").extents()
            desktop.screenshot(os.path.join(out_dir, "about-box.png"), box)
            desktop.key("Escape")
            program.wait_gone("dialog", "Quorvane")
            program.choose_menu("File", "Esci")
            program.wait_exit()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
