#!/usr/bin/env python3
"""Prints each benchmark goal with its measured figures and whether it holds.

Usage: bench/report.py RESULTS_FOLDER
Reads what scripts/bench.sh leaves there: one Google Benchmark JSON file per benchmark binary
(<name>.json) and launch_overhead.json. A goal whose figures are missing is reported as not measured.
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
    ratio_row("page call p99 with the splash / bare p99 without it, at most", counter("ours_splash_p99_ms"),
              counter("bare_p99_ms"), 2.0)
    stalls = counter("ours_splash_stalls")
    rows.append(("page calls of 20 ms or more with the splash open, at most", stalls, None, stalls, 0, True, "calls"))

    dispatcher = load(folder, "dispatcher_bench.json")
    ours = benchmark(dispatcher, "LocalCredentialPipelined/256/real_time")
    bare = benchmark(dispatcher, "BarePostAndAnswerPipelined/256/real_time")
    ours_rate = ours.get("items_per_second") if ours else None
    bare_rate = bare.get("items_per_second") if bare else None
    ratio_row("dispatcher, 256 in flight / bare post-and-answer, at least", ours_rate, bare_rate, 0.8, False, "calls/s")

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
    if unit == "calls":
        return "%d" % value
    return "%.3f ms" % value


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    print("%-66s %14s %14s %9s  %s" % ("goal", "ours", "reference", "ratio", "holds"))
    for goal, ours, reference, ratio, limit, at_most, unit in goals(sys.argv[1]):
        if ratio is None:
            verdict = "not measured"
            failed += 1
        else:
            holds = ratio <= limit if at_most else ratio >= limit
            verdict = "yes" if holds else "NO"
            failed += 0 if holds else 1
        shown_ratio = "-" if ratio is None else ("%.2f" % ratio if unit != "calls" and "launch" not in goal else "%g" % round(ratio, 1))
        print("%-66s %14s %14s %9s  %s (limit %g)" % (goal, figure(ours, unit), figure(reference, unit), shown_ratio,
                                                      verdict, limit))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
