"""Drives the built program's windows as a user does, on a real X server.

A scenario starts a `Desktop` (its own Xvfb display, the accessibility bus of
the current D-Bus session), starts the program in it, finds controls through
the accessibility tree by role and visible name, as a screen reader reads them,
and clicks them and types with real X input events (xdotool). Run scenarios
inside their own session bus:

    dbus-run-session -- /usr/bin/python3 SCENARIO.py BIN_DIR

Modal windows are always opened with a real click, never an accessibility
action: that action would only return once the modal window closed. One
Desktop per scenario process: the accessibility client stays bound to the
first bus it met. Register a scenario in ctest with
quorvane_gui_scenario(NAME SCRIPT.py) in tests/e2e/gui/CMakeLists.txt;
main_window_e2e.py is an example.

Needs Debian's xvfb, at-spi2-core, python3-pyatspi, xdotool, dbus and
imagemagick (for screenshots).
"""
import atexit
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SCREEN = "1280x800x24"
DEFAULT_TIMEOUT = 10.0


class ScenarioError(AssertionError):
    """A step of a scenario found the program in a state it did not expect."""


def expect(what, actual, expected):
    """A step that holds is printed; one that does not ends the scenario."""
    if actual != expected:
        raise ScenarioError(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what}")


def wait_for(what, condition, timeout=10):
    """Waits until `condition()` holds, `timeout` seconds at most, and says so."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= deadline:
            raise ScenarioError(f"not so within {timeout} s: {what}")
        time.sleep(0.1)
    print(f"ok: {what}")


# The programs keep the key of their saved passwords under the user's
# configuration folder: every scenario gets a folder of its own, so a run
# never reads or leaves a key in the real home.
_config_home = tempfile.mkdtemp(prefix="quorvane-gui-config-")
os.environ["XDG_CONFIG_HOME"] = _config_home
os.environ.pop("CREDENTIALS_DIRECTORY", None)
atexit.register(shutil.rmtree, _config_home, True)

def program_dir(bin_dir, connections=()):
    """A fresh folder with the built program, its windows' library and a table
    of saved connections, each a dict with descr, host, user, password and
    optionally port. Returns the folder's path; the caller removes it."""
    folder = tempfile.mkdtemp(prefix="quorvane-gui-")
    for name in ("quorvane", "libquorvane-gui.so", "quorvane-list"):
        shutil.copy2(os.path.join(bin_dir, name), folder)
    keeper = os.path.join(folder, "quorvane-list")
    subprocess.run([keeper, "init", folder], check=True, capture_output=True)
    for c in connections:
        args = [keeper, "add", "--dir", folder, "--descr", c["descr"], "--host", c["host"],
                "--user", c["user"], "--password-stdin"]
        if "port" in c:
            args += ["--port", str(c["port"])]
        subprocess.run(args, input=c["password"] + "\n", text=True, check=True, capture_output=True)
    return folder


def scenario_arguments(argv):
    """A scenario's arguments: BIN_DIR [--screenshots DIR], the folder for its
    screenshots made absolute, or None."""
    shots = os.path.abspath(argv[3]) if len(argv) == 4 and argv[2] == "--screenshots" else None
    return argv[1], shots


class Desktop:
    """An X server of its own with the accessibility bus, and the programs
    started on it. Use as a context manager: leaving it stops everything it
    started, and nothing else."""

    def __init__(self):
        self.display = None
        self._xvfb = None
        self._bus = None
        self._programs = []
        self._atspi = None

    # -- set-up and tear-down

    def __enter__(self):
        try:
            self._start_x()
            self._start_accessibility_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_x(self):
        # Xvfb picks a free display itself and writes its number on the pipe.
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise ScenarioError("Xvfb did not start")
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display

    def _start_accessibility_bus(self):
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise ScenarioError("no D-Bus session: run the scenario under dbus-run-session")
        self._bus = subprocess.Popen([AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        # The bus is ready once its address can be asked for.
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                   capture_output=True, text=True)
            if asked.returncode == 0 and "unix:" in asked.stdout:
                break
            time.sleep(0.1)
        else:
            raise ScenarioError("the accessibility bus did not start")
        import pyatspi  # only now: it connects to the bus when loaded
        self._atspi = pyatspi

    def close(self):
        for program in self._programs:
            program.stop()
        for process in (self._bus, self._xvfb):
            if process is not None and process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self._bus = self._xvfb = None

    # -- programs

    def start(self, argv, cwd=None, app_name="Quorvane", env=None):
        """Starts a program on this display with its accessibility always on
        and waits until its application appears on the accessibility bus."""
        environment = dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)  # the tests' offscreen default
        environment.update({"DISPLAY": self.display, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        environment.update(env or {})
        # Standard error into a file: a pipe nobody reads could fill and stall it.
        errors = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(argv, cwd=cwd, env=environment, stdout=subprocess.DEVNULL, stderr=errors)
        program = Program(self, process, errors, app_name)
        self._programs.append(program)
        program.wait_for_application()
        return program

    # -- input and output

    def click_at(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def key(self, *keys):
        """X key names, e.g. key("Tab"), key("ctrl+Delete")."""
        subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def move_window(self, node, x, y):
        """Moves the top-level window that `node` is (a frame or a dialog) as a
        window manager would when the user drags it: there is none on this
        display, so the X window is moved directly."""
        x_now, y_now, w, h = node.extents()
        env = dict(os.environ, DISPLAY=self.display)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + node.name + "$"],
                               capture_output=True, text=True, env=env).stdout.split()
        for window in found:
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                   text=True, env=env).stdout
            geometry = dict(line.split("=", 1) for line in shell.split())
            if (int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]), int(geometry["HEIGHT"])) == \
                    (x_now, y_now, w, h):
                subprocess.run(["xdotool", "windowmove", "--sync", window, str(x), str(y)], check=True, env=env)
                return
        raise ScenarioError(f"no X window for {node!r} at {(x_now, y_now, w, h)}")

    def screenshot(self, path, crop=None):
        """The whole screen, or the rectangle crop=(x, y, width, height)."""
        args = ["import", "-display", self.display, "-window", "root"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        subprocess.run(args + [path], check=True)


class Node:
    """One control as the accessibility tree shows it."""

    def __init__(self, desktop, accessible):
        self._desktop = desktop
        self.accessible = accessible

    @property
    def name(self):
        return self.accessible.name

    @property
    def role(self):
        return self.accessible.getRoleName()

    def extents(self):
        """(x, y, width, height) on the screen."""
        e = self.accessible.queryComponent().getExtents(self._desktop._atspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def has_state(self, state_name):
        state = getattr(self._desktop._atspi, "STATE_" + state_name.upper())
        return self.accessible.getState().contains(state)

    def text(self):
        try:
            t = self.accessible.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.name

    def click(self):
        """A real left click on the control's centre."""
        x, y, w, h = self.extents()
        self._desktop.click_at(x + w // 2, y + h // 2)

    def __repr__(self):
        return f"[{self.role}] {self.name!r}"


class Program:
    """A started program: its process and its accessibility tree."""

    def __init__(self, desktop, process, errors, app_name):
        self.desktop = desktop
        self.process = process
        self._errors = errors
        self.app_name = app_name
        self.app = None

    def wait_for_application(self, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise ScenarioError(f"the program ended with status {self.process.returncode}: "
                                    f"{self.stderr()}")
            for app in self.desktop._atspi.Registry.getDesktop(0):
                if app is not None and app.name == self.app_name:
                    self.app = app
                    return
            time.sleep(0.1)
        raise ScenarioError(f"no application {self.app_name!r} on the accessibility bus")

    def nodes(self, role=None, name=None, showing=True):
        """Every control of the program with that role name (e.g. "push button",
        "menu item", "page tab", "frame", "label", "text") and visible name."""
        found = []
        pending = [self.app]
        while pending:
            acc = pending.pop(0)
            if acc is None:
                continue
            try:
                node_role, node_name = acc.getRoleName(), acc.name
                states = acc.getState()
                children = list(acc)
            except Exception:  # a node that went away while we looked
                continue
            if showing and acc is not self.app and not states.contains(self.desktop._atspi.STATE_SHOWING):
                continue
            if (role is None or node_role == role) and (name is None or node_name == name):
                found.append(Node(self.desktop, acc))
            pending.extend(children)
        return found

    def find(self, role, name, timeout=DEFAULT_TIMEOUT, showing=True):
        """The one control with that role and name, waiting until it shows."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.nodes(role, name, showing)
            if len(found) == 1:
                return found[0]
            if len(found) > 1:
                raise ScenarioError(f"{len(found)} controls [{role}] {name!r}")
            if time.monotonic() >= deadline:
                raise ScenarioError(f"no control [{role}] {name!r} showing; the tree:\n" + self.tree())
            time.sleep(0.1)

    def wait_gone(self, role, name, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.nodes(role, name):
            if time.monotonic() >= deadline:
                raise ScenarioError(f"[{role}] {name!r} still showing")
            time.sleep(0.1)

    def current_page(self):
        """The caption of the current tab: Qt names the tab strip after it
        (its tabs carry no selected state)."""
        strips = self.nodes("page tab list")
        if len(strips) != 1:
            raise ScenarioError(f"{len(strips)} tab strips showing")
        return strips[0].name

    def choose_menu(self, *path):
        """Opens a menu of the menu bar and chooses an entry, by their captions,
        with real clicks: choose_menu("File", "Esci")."""
        for caption in path:
            self.find("menu item", caption).click()

    def tree(self):
        lines = []

        def walk(acc, depth):
            if acc is None:
                return
            try:
                lines.append("  " * depth + f"[{acc.getRoleName()}] {acc.name!r}")
                for child in acc:
                    walk(child, depth + 1)
            except Exception:
                pass

        walk(self.app, 0)
        return "\n".join(lines)

    def stderr(self):
        """What the program has written on standard error so far."""
        self._errors.seek(0)
        return self._errors.read()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit status, once the program has ended by itself."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioError("the program is still running") from None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class TestServer:
    """tds-test-server in a folder of its own: the backup files it writes land
    there, under the name the statement gave them. Its output lines are read as
    they come ("attention" for each client cancel)."""

    def __init__(self, bin_dir, folder, databases_file, backup_delay_ms=0, names=None):
        args = [os.path.join(bin_dir, "tds-test-server")]
        if names is None:
            args += ["--databases-from", databases_file]
        else:
            # Databases that restores and drops may add or take away.
            for name in names:
                args += ["--database", name]
        if backup_delay_ms:
            args += ["--backup-delay-ms", str(backup_delay_ms)]
        self.process = subprocess.Popen(args, cwd=folder, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            self.stop()
            raise ScenarioError(f"tds-test-server said {line!r} instead of its port")
        self.port = int(line[1])
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def attentions(self):
        return self.lines.count("attention")

    def drop_connections(self):
        self.process.send_signal(signal.SIGUSR1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class ServedFolders:
    """A test server whose databases are `names`, writing its backup files in
    a folder of its own (`server_disk`), and a program folder (`folder`) with
    one saved connection "Sede" to it. Use as a context manager: leaving it
    stops the server and removes both folders."""

    def __init__(self, bin_dir, names, backup_delay_ms=0, fixed_list=True):
        """With fixed_list False the server starts with `names` and then
        keeps the databases its statements make (a restore's) or drop."""
        self._work = tempfile.mkdtemp(prefix="quorvane-served-")
        databases_file = os.path.join(self._work, "databases.txt")
        self.server_disk = os.path.join(self._work, "server")
        os.mkdir(self.server_disk)
        with open(databases_file, "w", encoding="utf-8") as out:
            out.write("".join(name + "\n" for name in names))
        self.server = TestServer(bin_dir, self.server_disk, databases_file, backup_delay_ms,
                                 None if fixed_list else names)
        self.folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{self.server.port}",
                                             "user": "sa", "password": "secret"}])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self._work, ignore_errors=True)
        return False


def run_scenario(main):
    """Runs main(bin_dir, screenshots) from the command line, BIN_DIR
    [--screenshots DIR], and ends the process with its status."""
    import sys
    shots = None
    if len(sys.argv) == 4 and sys.argv[2] == "--screenshots":
        shots = os.path.abspath(sys.argv[3])
    sys.exit(main(sys.argv[1], shots))
