"""Takes the screenshots README shows: the main window on each page and the
about box, on a fresh Xvfb display, as the built program draws them.

    dbus-run-session -- /usr/bin/python3 tests/e2e/gui/screenshots.py BIN_DIR docs/images
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, program_dir  # noqa: E402

CONNECTIONS = [
    {"descr": "Produzione", "host": "sql01\\PROD", "user": "backup", "password": "x"},
    {"descr": "Sede", "host": "192.168.10.5", "port": 1433, "user": "sa", "password": "x"},
    {"descr": "Vendite", "host": "vendite.lan", "user": "backup", "password": "x"},
]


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
