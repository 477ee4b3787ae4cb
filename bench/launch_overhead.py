#!/usr/bin/env python3
"""Times a whole launch against the stand-in speech service alone.

Two measurements, paired round by round (the order within a pair alternating):
  service  the stand-in service started as the application starts it (the command line, environment and
           working folder that the application gave it in a first, uncounted launch, with a fresh token and
           instance id), until it prints its readiness line;
  launch   the application (headless backend) started in a resource folder laid out around it, until its
           trace records the main window being built.
The application's own overhead is what a launch adds to the service's start in the same pair (process start,
configuration, setup, splash, port probes, readiness wait, health check, main window); the median over the
pairs is reported with its quartiles.

Usage: bench/launch_overhead.py [--build build] [--rounds 31] [--json FILE]
Needs the built executable (build/src/orlavo) and python3. Uses the application's fixed ports, which must be
free.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTROL_PORT = 18787
WS_PORT = 18765
READY_LINE = "Control server on http://127.0.0.1:%d" % CONTROL_PORT


def lay_out(folder, build):
    shutil.copy2(os.path.join(build, "src", "orlavo"), os.path.join(folder, "orlavo"))
    module = os.path.join(build, "src", "liborlavo-gtk.so")
    if os.path.exists(module):
        shutil.copy2(module, os.path.join(folder, "liborlavo-gtk.so"))
    shutil.copytree(os.path.join(ROOT, "tools", "stand-in-service"), os.path.join(folder, "backend"))
    os.makedirs(os.path.join(folder, "python", "bin"))
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else shutil.which("python3")
    os.symlink(python, os.path.join(folder, "python", "bin", "python3"))


def read_start(pid):
    """The command line, environment and working folder of a running process."""
    with open("/proc/%d/cmdline" % pid, "rb") as source:
        command = [part.decode() for part in source.read().split(b"\0") if part]
    with open("/proc/%d/environ" % pid, "rb") as source:
        env = dict(item.decode().split("=", 1) for item in source.read().split(b"\0") if b"=" in item)
    return command, env, os.readlink("/proc/%d/cwd" % pid)


def service_of(pid):
    """How the application started its service: the child of `pid` running server.py, read from /proc."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8") as stat:
                parent = int(stat.read().rsplit(") ", 1)[1].split()[1])
            if parent == pid:
                command, env, cwd = read_start(int(entry))
                if any(part.endswith("server.py") for part in command):
                    return command, env, cwd
        except (OSError, ValueError, IndexError):
            continue
    return None


def time_service(start_as):
    command, env, cwd = start_as
    env = dict(env, OV_LOCAL_TOKEN=uuid.uuid4().hex + uuid.uuid4().hex, ORLAVO_INSTANCE=str(uuid.uuid4()))
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in child.stdout:
            if line.rstrip() == READY_LINE:
                return time.perf_counter() - start
        raise RuntimeError("the stand-in service ended without its readiness line")
    finally:
        child.stdin.close()
        child.wait(timeout=10)


def main_window_built(trace_path):
    try:
        with open(trace_path, encoding="utf-8") as trace:
            return any(is_main_window_record(line) for line in trace)
    except FileNotFoundError:
        return False


def is_main_window_record(line):
    if '"window.create"' not in line:
        return False
    try:
        record = json.loads(line)
    except json.JSONDecodeError:
        return False
    return record.get("action") == "window.create" and record.get("window") == "main"


def time_launch(folder, home, started=None):
    """Seconds until the main window is built; `started` (a list) receives how the service was started.

    The trace is a named pipe read line by line, so the end is seen the way the service's readiness line is:
    by a blocking read, with no polling beside the launch."""
    trace = os.path.join(home, "trace.jsonl")
    if os.path.exists(trace):
        os.remove(trace)
    os.mkfifo(trace)
    reader = os.open(trace, os.O_RDONLY | os.O_NONBLOCK)
    # Held until the launch has ended, so that reading waits for the application's lines instead of seeing
    # the end of a pipe that it has not opened yet.
    keeper = os.open(trace, os.O_WRONLY)
    os.set_blocking(reader, True)
    lines = os.fdopen(reader, encoding="utf-8", errors="replace")
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "ORLAVO_BACKEND": "headless",
        "ORLAVO_HEADLESS_TRACE": trace,
        "LANG": "C.UTF-8",
    }
    start = time.perf_counter()
    child = subprocess.Popen([os.path.join(folder, "orlavo")], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def watch():
        # A launch gets 30 s to build its main window and 15 s more to end once asked.
        try:
            child.wait(timeout=45)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        os.close(keeper)

    watcher = threading.Thread(target=watch)
    watcher.start()
    stop = threading.Timer(30, child.terminate)
    stop.start()
    try:
        for line in lines:
            if is_main_window_record(line):
                elapsed = time.perf_counter() - start
                if started is not None:
                    started.append(service_of(child.pid))
                return elapsed
        raise RuntimeError("the application ended with %s before building its main window" % child.returncode)
    finally:
        stop.cancel()
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
        # The rest of the trace is read until the application has gone, so its writes never wait on the pipe.
        for _ in lines:
            pass
        watcher.join()
        lines.close()


def with_retries(measure, attempts=5):
    """Runs `measure` again (after a pause) when it fails: other programs on a shared machine may hold the
    fixed ports for a while. The last failure ends the script."""
    for attempt in range(attempts):
        try:
            return measure()
        except RuntimeError as error:
            if attempt == attempts - 1:
                raise
            print("retrying after: %s" % error, file=sys.stderr)
            time.sleep(3)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=31)
    parser.add_argument("--json", help="also write the figures (milliseconds) to this file")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="orlavo-launch-") as folder:
        resources = os.path.join(folder, "resources")
        home = os.path.join(folder, "home")
        os.makedirs(resources)
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        lay_out(resources, args.build)
        # The first launch writes the data folder and shows how the service is started; it is not counted.
        started = []
        with_retries(lambda: time_launch(resources, home, started))
        if not started or started[0] is None:
            sys.exit("could not read how the application started its service")
        service, launch = [], []
        for round_number in range(args.rounds):
            if round_number % 2 == 0:
                pair = with_retries(lambda: (time_service(started[0]), time_launch(resources, home)))
            else:
                pair = with_retries(lambda: tuple(reversed((time_launch(resources, home), time_service(started[0])))))
            service.append(pair[0])
            launch.append(pair[1])

    overheads = [(l - s) * 1000 for l, s in zip(launch, service)]
    overhead_ms = statistics.median(overheads)
    q1, _, q3 = statistics.quantiles(overheads, n=4)
    service_ms = statistics.median(service) * 1000
    launch_ms = statistics.median(launch) * 1000
    print("pairs: %d" % args.rounds)
    print("service to readiness line, median: %.1f ms (min %.1f, max %.1f)"
          % (service_ms, min(service) * 1000, max(service) * 1000))
    print("launch to main window built, median: %.1f ms (min %.1f, max %.1f)"
          % (launch_ms, min(launch) * 1000, max(launch) * 1000))
    print("application overhead, median of the pairs: %.1f ms (quartiles %.1f and %.1f, min %.1f, max %.1f)"
          % (overhead_ms, q1, q3, min(overheads), max(overheads)))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"pairs": args.rounds, "service_ms": service_ms, "launch_ms": launch_ms,
                       "overhead_ms": overhead_ms, "overhead_ms_q1": q1, "overhead_ms_q3": q3}, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
