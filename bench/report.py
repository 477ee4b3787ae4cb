#!/usr/bin/env python3
"""Prints each benchmark goal with its measured figures and whether it holds.

Usage: bench/report.py RESULTS_FOLDER
Reads what scripts/bench.sh leaves there: one Google Benchmark JSON file per benchmark binary
(<name>.json), launch_overhead.json and tray_idle_cpu.json. A goal whose figures are missing is reported as not measured.
"""

import json
import os
import sys


def load(folder, name):
    try:
        with open(os.path.join(folder, name), encoding="utf-8") as source:
            return json.load(source)
    except (OSError, json.JSONDecodeError):
        return None


def benchmark(results, name):
    for entry in (results or {}).get("benchmarks", []):
        if entry.get("run_name", entry.get("name")) == name or entry.get("name") == name:
            if entry.get("error_occurred"):
                return None
            return entry
    return None


def goals(folder):
    """(goal, ours, reference, ratio, limit, holds when ratio <= limit?) rows; ratio None when not measured."""
    rows = []
    webview = benchmark(load(folder, "webview_roundtrip_bench.json"), "WebviewRoundTrip/iterations:1")

    def counter(name):
        return webview.get(name) if webview else None

    def ratio_row(goal, ours, reference, limit, at_most=True, unit="ms"):
        ratio = ours / reference if ours is not None and reference else None
        rows.append((goal, ours, reference, ratio, limit, at_most, unit))

    ratio_row("page call median / bare reply handler (no splash), at most", counter("ours_median_ms"),
              counter("bare_median_ms"), 1.2)
    ratio_row("page call median with the splash / bare with the splash, at most", counter("ours_splash_median_ms"),
              counter("bare_splash_median_ms"), 1.2)
    ratio_row("page call p99 / bare p99 (no splash), at most", counter("ours_p99_ms"), counter("bare_p99_ms"), 2.0)
    ratio_row("page call p99 with the splash / bare p99 with the splash, at most", counter("ours_splash_p99_ms"),
              counter("bare_splash_p99_ms"), 2.0)
    # The bare program's own count beside ours shows how much of it the machine's noise explains.
    stalls = counter("ours_splash_stalls")
    rows.append(("page calls of 20 ms or more with the splash open, at most", stalls, counter("bare_splash_stalls"),
                 stalls, 0, True, "calls"))

    dispatcher = load(folder, "dispatcher_bench.json")
    ours = benchmark(dispatcher, "LocalCredentialPipelined/256/real_time")
    bare = benchmark(dispatcher, "BarePostAndAnswerPipelined/256/real_time")
    ours_rate = ours.get("items_per_second") if ours else None
    bare_rate = bare.get("items_per_second") if bare else None
    ratio_row("dispatcher, 256 in flight / bare post-and-answer, at least", ours_rate, bare_rate, 0.8, False, "calls/s")

    memory = benchmark(load(folder, "webview_memory_bench.json"), "WebviewMemory/iterations:1")

    def memory_figure(name):
        return memory.get(name) if memory else None

    ratio_row("whole tree PSS, main page / bare program on the same page, at most", memory_figure("ours_main_mib"),
              memory_figure("bare_mib"), 1.05, unit="MiB")
    ratio_row("whole tree PSS, main page after the splash closed / before it, at most",
              memory_figure("ours_after_splash_mib"), memory_figure("ours_main_mib"), 1.02, unit="MiB")
    four = memory_figure("ours_four_windows_mib")
    rows.append(("whole tree PSS, four windows open (MiB), at most", four, memory_figure("bare_mib"), four, 300.0,
                 True, "MiB"))
    web = memory_figure("web_processes")
    rows.append(("web processes with four windows open, at most", web, None, web, 1, True, "count"))

    idle = load(folder, "tray_idle_cpu.json")
    idle_percent = idle.get("percent_of_core") if idle else None
    rows.append(("idle CPU, service running and no meeting (% of one core), at most", idle_percent, None,
                 idle_percent, 0.2, True, "%"))

    rss = idle.get("rss_mib") if idle else None
    rows.append(("headless native process, resident memory when idle (MiB), at most", rss, None, rss, 12.0, True,
                 "MiB"))

    launch = load(folder, "launch_overhead.json")
    overhead = launch.get("overhead_ms") if launch else None
    rows.append(("headless launch over the service's own start, at most", overhead,
                 launch.get("service_ms") if launch else None, overhead, 25.0, True, "ms"))
    return rows


def figure(value, unit):
    if value is None:
        return "-"
    if unit == "calls/s":
        return "%.0f k/s" % (value / 1000)
    if unit in ("calls", "count"):
        return "%d" % value
    if unit == "MiB":
        return "%.1f MiB" % value
    if unit == "%":
        return "%.3f %%" % value
    return "%.3f ms" % value


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    print("%-72s %14s %14s %9s  %s" % ("goal", "ours", "reference", "ratio", "holds"))
    for goal, ours, reference, ratio, limit, at_most, unit in goals(sys.argv[1]):
        if ratio is None:
            verdict = "not measured"
            failed += 1
        else:
            holds = ratio <= limit if at_most else ratio >= limit
            verdict = "yes" if holds else "NO"
            failed += 0 if holds else 1
        absolute = unit in ("calls", "count", "%") or "launch" in goal or "(MiB)" in goal
        shown_ratio = "-" if ratio is None else ("%g" % round(ratio, 2) if absolute else "%.2f" % ratio)
        print("%-72s %14s %14s %9s  %s (limit %g)" % (goal, figure(ours, unit), figure(reference, unit), shown_ratio,
                                                      verdict, limit))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
