#!/usr/bin/env python3
"""Times a whole launch against the stand-in speech service alone.

Two measurements, alternated over several rounds:
  service  the stand-in service started as the application starts it, until it prints its readiness line;
  launch   the application (headless backend) started in a resource folder laid out around it, until its
           trace records the main window being built.
The application's own overhead is the difference of the two medians: everything the launch adds to the
service's start (process start, configuration, setup, splash, port probes, readiness wait, health check,
main window).

Usage: bench/launch_overhead.py [--build build] [--rounds 15] [--json FILE]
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


def time_service(folder):
    env = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "PYTHONUTF8": "1",
        "PYTHONDONTWRITEBYTECODE": "1",
        "PYTHONNOUSERSITE": "1",
        "CONTROL_PORT": str(CONTROL_PORT),
        "WS_PORT": str(WS_PORT),
        "OV_LOCAL_TOKEN": uuid.uuid4().hex + uuid.uuid4().hex,
        "ORLAVO_INSTANCE": str(uuid.uuid4()),
    }
    start = time.perf_counter()
    child = subprocess.Popen([os.path.join(folder, "python", "bin", "python3"), "server.py"],
                             cwd=os.path.join(folder, "backend"), env=env, stdin=subprocess.PIPE,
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
            for line in trace:
                if '"window.create"' not in line:
                    continue
                record = json.loads(line)
                if record.get("action") == "window.create" and record.get("window") == "main":
                    return True
    except (FileNotFoundError, json.JSONDecodeError):
        pass
    return False


def time_launch(folder, home):
    trace = os.path.join(home, "trace.jsonl")
    if os.path.exists(trace):
        os.remove(trace)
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
    try:
        deadline = start + 30
        while time.perf_counter() < deadline:
            if main_window_built(trace):
                return time.perf_counter() - start
            if child.poll() is not None:
                raise RuntimeError("the application ended with %d before building its main window" % child.returncode)
            time.sleep(0.0005)
        raise RuntimeError("no main window within 30 s")
    finally:
        child.send_signal(signal.SIGTERM)
        child.wait(timeout=15)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--json", help="also write the medians (milliseconds) to this file")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="orlavo-launch-") as folder:
        resources = os.path.join(folder, "resources")
        home = os.path.join(folder, "home")
        os.makedirs(resources)
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        lay_out(resources, args.build)
        time_launch(resources, home)  # the first launch writes the data folder; it is not counted
        service, launch = [], []
        for _ in range(args.rounds):
            service.append(time_service(resources))
            launch.append(time_launch(resources, home))

    service_ms = statistics.median(service) * 1000
    launch_ms = statistics.median(launch) * 1000
    print("rounds: %d" % args.rounds)
    print("service to readiness line, median: %.1f ms (min %.1f, max %.1f)"
          % (service_ms, min(service) * 1000, max(service) * 1000))
    print("launch to main window built, median: %.1f ms (min %.1f, max %.1f)"
          % (launch_ms, min(launch) * 1000, max(launch) * 1000))
    print("application overhead: %.1f ms" % (launch_ms - service_ms))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"rounds": args.rounds, "service_ms": service_ms, "launch_ms": launch_ms,
                       "overhead_ms": launch_ms - service_ms}, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
