"""The window during a 10-second backup, as a user runs it: the built program
on its own Xvfb display with its accessibility on, against tds-test-server.

  - processor time of the whole window process (every thread) over the
    backup, read from /proc/PID/task/*/schedstat just after the statement
    went out and just before the server finishes, beside the processor time
    of the whole unattended run of the same backup (wait4);
  - how long the window takes to answer an accessibility query during a
    backup: the progress bar's value read through AT-SPI, once every 0.5 s.

The two are taken in separate backups: the queries cost the window time.
The server takes DELAY_MS (default 10000) over each backup.

    dbus-run-session -- /usr/bin/python3 bench/window_backup.py BIN_DIR [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e", "gui"))
from quorvane_gui import Desktop, program_dir  # noqa: E402
from databases_page_e2e import click_item, wait_for_items, write_databases  # noqa: E402
from server_work_e2e import BAR, TestServer  # noqa: E402
import server_work_e2e  # noqa: E402

# The server's time over each backup: DELAY_MS from the environment, the
# scenario's 10 s by default.
DELAY_MS = int(os.environ.get("DELAY_MS", server_work_e2e.BACKUP_DELAY_MS))
DELAY_S = DELAY_MS / 1000


def cpu_seconds(pid):
    """Processor time of every thread of the process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def unattended_cpu(folder, path):
    started = time.monotonic()
    process = subprocess.Popen([os.path.join(folder, "quorvane"), "Sede", "Vendite", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit(f"the unattended run ended with status {status}")
    return usage.ru_utime + usage.ru_stime, time.monotonic() - started


def start_backup(program, path):
    click_item(program, "Vendite")
    program.find("push button", "Backup database selezionato").click()
    program.find(None, "Backup database", timeout=15)
    program.desktop.type_text(path)
    program.desktop.key("Return")
    started = time.monotonic()
    program.find("progress bar", BAR)
    return started


def finish_backup(program):
    program.find(None, "Backup completato", timeout=DELAY_S + 10)
    program.find("push button", "OK").click()
    program.wait_gone(None, "Backup completato")


def main(bin_dir, runs):
    work = tempfile.mkdtemp(prefix="quorvane-window-backup-")
    databases_file = os.path.join(work, "databases.txt")
    write_databases(databases_file, ["master", "Vendite"])
    server = TestServer(bin_dir, work, databases_file, backup_delay_ms=DELAY_MS)
    folder = program_dir(bin_dir, [{"descr": "Sede", "host": f"127.0.0.1:{server.port}", "user": "sa",
                                    "password": "secret"}])
    window_cpu, unattended, latencies = [], [], []
    try:
        for _ in range(runs):
            unattended.append(unattended_cpu(folder, "D:\\Backup\\unattended.bak")[0])
        with Desktop() as desktop:
            program = desktop.start([os.path.join(folder, "quorvane")], cwd=folder)
            program.find("push button", "Avanti").click()
            wait_for_items(program, ["master", "Vendite"])
            pid = program.process.pid
            for _ in range(runs):
                # Nothing asks the window anything while its time is taken.
                started = start_backup(program, "D:\\Backup\\window")
                time.sleep(0.3)
                cpu0, t0 = cpu_seconds(pid), time.monotonic()
                time.sleep(max(0.0, started + DELAY_S - 0.5 - time.monotonic()))
                cpu1, t1 = cpu_seconds(pid), time.monotonic()
                window_cpu.append(((cpu1 - cpu0), t1 - t0))
                finish_backup(program)
            for _ in range(runs):
                start_backup(program, "D:\\Backup\\window")
                bar = program.find("progress bar", BAR).accessible
                deadline = time.monotonic() + DELAY_S - 1.5
                while time.monotonic() < deadline:
                    asked = time.perf_counter()
                    bar.queryValue().currentValue
                    latencies.append(time.perf_counter() - asked)
                    time.sleep(0.5)
                finish_backup(program)
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    unattended_ms = statistics.median(unattended) * 1000
    print(f"unattended run, whole process over a {DELAY_S:.0f} s backup: median {unattended_ms:.1f} ms "
          f"({', '.join(f'{c * 1000:.1f}' for c in unattended)})")
    # Scaled to the unattended run's whole backup.
    per_backup = [cpu / span * DELAY_S * 1000 for cpu, span in window_cpu]
    window_ms = statistics.median(per_backup)
    print(f"window process, all threads, during the backup (scaled to {DELAY_S:.0f} s): median {window_ms:.1f} ms "
          f"({', '.join(f'{c:.1f}' for c in per_backup)})")
    ratio = window_ms / unattended_ms
    print(f"ratio {ratio:.2f} (target <= 1.5): {'met' if ratio <= 1.5 else 'MISSED'}")
    if not latencies:
        raise SystemExit(f"no accessibility query fits a {DELAY_S:.1f} s backup: give it DELAY_MS of 2500 or more")
    ms = sorted(l * 1000 for l in latencies)
    print(f"accessibility query during a backup, {len(ms)} queries: median {statistics.median(ms):.1f} ms, "
          f"p90 {ms[int(len(ms) * 0.9)]:.1f} ms, max {ms[-1]:.1f} ms (target < 100 ms): "
          f"{'met' if ms[-1] < 100 else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 3))
