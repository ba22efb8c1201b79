"""The main window and the about box as a user meets them: the built program
on a real X server, found through its accessibility tree and driven with real
clicks and keys.

    dbus-run-session -- /usr/bin/python3 main_window_e2e.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvane_gui import Desktop, ScenarioError, program_dir  # noqa: E402

# Roles a user meets and a screen reader must be able to name.
NAMED_ROLES = {"push button", "page tab", "menu item", "text", "password text", "label", "list", "table",
               "check box", "combo box"}


def expect(what, actual, expected):
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


def expect_named(program):
    nameless = [n for n in program.nodes() if n.role in NAMED_ROLES and not n.name]
    expect("controls without an accessible name", nameless, [])


def about_box(program, move_to=None):
    """Opens the about box from the menu and reads it, moves it when asked,
    closes it again. Returns where it opened and its texts."""
    program.choose_menu("?", "Informazioni")
    box = program.find("dialog", "Quorvane")
    labels = [n.name for n in program.nodes("label") if _inside(n, box)]
    place = box.extents()
    if move_to:
        program.desktop.move_window(box, *move_to)
    program.desktop.key("Escape")
    program.wait_gone("dialog", "Quorvane")
    return place, labels


def _inside(node, box):
    x, y, w, h = node.extents()
    bx, by, bw, bh = box.extents()
    return bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh


def main(bin_dir):
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": "127.0.0.1", "port": 1, "user": "sa",
                                    "password": "segreta"}])
    try:
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            frame = program.find("frame", "Quorvane")
            expect("the window's place and size", frame.extents(), (322, 42, 688, 521))
            expect("the current page", program.current_page(), "Server")
            program.find("push button", "Avanti")
            program.find("label", "Ready")
            expect_named(program)
            # An edit is read by the label above it.
            for role, name in (("text", "Descrizione connessione"), ("text", "Host (\\istanza se necessario)"),
                               ("text", "Porta (0=pred)"), ("text", "Utente"), ("password text", "Password")):
                program.find(role, name)

            program.find("page tab", "Databases").click()
            program.find("push button", "Indietro")
            program.wait_gone("push button", "Avanti")
            expect("the current page after its tab", program.current_page(), "Databases")
            expect_named(program)
            program.find("list", "Lista databases")
            program.find("push button", "Indietro").click()
            program.find("push button", "Avanti")
            program.wait_gone("push button", "Indietro")
            expect("the current page after Indietro", program.current_page(), "Server")

            first_place, labels = about_box(program, move_to=(700, 300))
            expect("the about box's first place and size", first_place, (511, 229, 252, 161))
            for text in ("Quorvane", "Vers. 1.0", "Progetto Quorvane", "Team Quorvane", "www.freetds.org",
                         "learn.microsoft.com/sql"):
                expect(f"the about box shows {text!r}", text in labels, True)
            second_place, second_labels = about_box(program)
            expect("the about box's place the second time: where it was left", second_place,
                   (700, 300) + first_place[2:])
            expect("the about box's texts the second time", second_labels, labels)

            program.find("label", "Ready")
            program.choose_menu("File", "Esci")
            expect("the exit status after Esci", program.wait_exit(), 0)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
