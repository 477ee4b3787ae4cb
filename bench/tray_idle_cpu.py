#!/usr/bin/env python3
"""The idle cost of the tray's status loop: CPU time of the application over a quiet stretch.

The application (headless backend) runs against the stand-in speech service with no meeting; once its main
window is built and a settling time has passed, the script reads the process's user and system CPU time from
/proc at the start and the end of the measured stretch and reports it as a percentage of one core. With the
loop asking the service every 2 s and rebuilding nothing while the key holds, the figure should stay at or
below 0.2 %. The process's resident memory at the end of the stretch is reported beside it.

Usage: bench/tray_idle_cpu.py [--build build] [--seconds 60] [--settle 10] [--json FILE]
Needs the built executable (build/src/orlavo) and python3. Uses the application's fixed ports, which must be free.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launch_overhead import lay_out, main_window_built  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
        fields = stat.read().rsplit(") ", 1)[1].split()
    # utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the command.
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_mib(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="orlavo-idle-") as folder:
        resources = os.path.join(folder, "resources")
        home = os.path.join(folder, "home")
        os.makedirs(resources)
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        lay_out(resources, args.build)
        trace = os.path.join(home, "trace.jsonl")
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "ORLAVO_BACKEND": "headless",
            "ORLAVO_HEADLESS_TRACE": trace,
            "LANG": "C.UTF-8",
        }
        for attempt in range(5):
            child = subprocess.Popen([os.path.join(resources, "orlavo")], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 30
                while not main_window_built(trace) and child.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                if main_window_built(trace):
                    time.sleep(args.settle)
                    start_cpu, start = cpu_seconds(child.pid), time.monotonic()
                    time.sleep(args.seconds)
                    used, elapsed = cpu_seconds(child.pid) - start_cpu, time.monotonic() - start
                    rss = rss_mib(child.pid)
                    break
            finally:
                child.send_signal(signal.SIGTERM)
                child.wait(timeout=15)
            # Other programs on a shared machine may hold the fixed ports for a while: start again.
            print("the application did not build its main window; starting it again", file=sys.stderr)
            if os.path.exists(trace):
                os.remove(trace)
            time.sleep(3)
        else:
            sys.exit("the application did not build its main window")

    print("idle stretch: %.1f s, CPU time used: %.3f s, %.3f %% of one core; resident memory %.1f MiB"
          % (elapsed, used, 100 * used / elapsed, rss))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"seconds": elapsed, "cpu_seconds": used, "percent_of_core": 100 * used / elapsed,
                       "rss_mib": rss}, out)


if __name__ == "__main__":
    main()
