#!/usr/bin/env python3
"""Prints each benchmark goal with its measured figures and whether it holds.

Usage: bench/report.py RESULTS_FOLDER
Reads what scripts/bench.sh leaves there: one Google Benchmark JSON file per benchmark binary
(<name>.json), launch_overhead.json and tray_idle_cpu.json. A goal whose figures are missing is reported as not
measured.

A goal against a reference is judged on the median of the ratios (or differences) of ours to the reference
measured back to back in pairs, never on figures taken apart; the quartiles of those per-pair values are
printed beside it as their spread, with the number of pairs. "ours" and "reference" are the two sides' own
medians. Rows without a limit are printed for comparison and decide nothing.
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


class Row:
    """One line: figures of both sides, the value the goal is judged on with its spread, the limit."""

    def __init__(self, goal, unit, ours, reference, value, low=None, high=None, limit=None, at_most=True,
                 value_unit=None, pairs=None):
        self.goal, self.unit, self.ours, self.reference, self.pairs = goal, unit, ours, reference, pairs
        self.value, self.low, self.high = value, low, high
        self.limit, self.at_most = limit, at_most
        self.value_unit = value_unit if value_unit is not None else "x"

    def verdict(self):
        if self.limit is None:
            return "(no goal)"
        if self.value is None:
            return "not measured"
        holds = self.value <= self.limit if self.at_most else self.value >= self.limit
        return "yes" if holds else "NO"


def goals(folder):
    rows = []

    def paired(source, goal, unit, ours, reference, ratio, limit=None, at_most=True):
        get = (lambda name: source.get(name)) if source else (lambda name: None)
        rows.append(Row(goal, unit, get(ours), get(reference), get(ratio), get(ratio + "_q1"),
                        get(ratio + "_q3"), limit, at_most, pairs=get(ratio + "_pairs")))

    webview = benchmark(load(folder, "webview_roundtrip_bench.json"), "WebviewRoundTrip/iterations:1")
    for condition, shown in (("plain", "windows shown"), ("splash", "splash open")):
        paired(webview, "page call median / bare (%s), at most" % shown, "ms",
               condition + "_ours_median_ms", condition + "_bare_median_ms", condition + "_median_ratio", 1.2)
        paired(webview, "page call p99 / bare p99 (%s), at most" % shown, "ms",
               condition + "_ours_p99_ms", condition + "_bare_p99_ms", condition + "_p99_ratio", 2.0)
    for condition, shown in (("plain", "windows shown"), ("splash", "splash open")):
        added = webview.get(condition + "_added_ms") if webview else None
        rows.append(Row("page call median, time ours adds per call (%s)" % shown, "ms", added, None, added,
                        webview.get(condition + "_added_ms_q1") if webview else None,
                        webview.get(condition + "_added_ms_q3") if webview else None, value_unit="ms",
                        pairs=webview.get(condition + "_added_ms_pairs") if webview else None))
    for condition, shown in (("plain", "windows shown"), ("splash", "splash open")):
        stalls = webview.get(condition + "_ours_stalls") if webview else None
        bare_stalls = webview.get(condition + "_bare_stalls") if webview else None
        rows.append(Row("page calls of 20 ms or more (%s), all rounds" % shown, "calls", stalls, bare_stalls, None))

    dispatcher = load(folder, "dispatcher_bench.json")
    paired(benchmark(dispatcher, "DispatcherPaired/256/iterations:1"),
           "dispatcher, 256 in flight / bare post-and-answer, at least", "calls/s", "ours_per_second",
           "bare_per_second", "ratio", 0.8, at_most=False)
    paired(benchmark(dispatcher, "DispatcherPaired/1/iterations:1"),
           "dispatcher, one call at a time / bare post-and-answer", "calls/s", "ours_per_second",
           "bare_per_second", "ratio")

    memory = benchmark(load(folder, "webview_memory_bench.json"), "WebviewMemory/iterations:1")
    paired(memory, "whole tree PSS after splash and main window / bare program, at most", "MiB", "ours_mib",
           "bare_mib", "ratio", 1.05)
    paired(memory, "whole tree private memory after splash and main window / bare program", "MiB",
           "ours_private_mib", "bare_private_mib", "private_ratio")
    get = (lambda name: memory.get(name)) if memory else (lambda name: None)
    four = get("ours_four_windows_mib")
    rows.append(Row("whole tree PSS, four windows open (MiB), at most", "MiB", four, None, four,
                    get("ours_four_windows_mib_q1"), get("ours_four_windows_mib_q3"), 300.0, value_unit="MiB",
                    pairs=get("ratio_pairs")))
    web = get("web_processes")
    rows.append(Row("web processes with four windows open, at most", "count", web, None, web, limit=1,
                    value_unit="count"))

    idle = load(folder, "tray_idle_cpu.json") or {}
    rows.append(Row("idle CPU, service running and no meeting (% of one core), at most", "%",
                    idle.get("percent_of_core"), None, idle.get("percent_of_core"), limit=0.2, value_unit="%"))
    rows.append(Row("headless native process, resident memory when idle (MiB), at most", "MiB", idle.get("rss_mib"),
                    None, idle.get("rss_mib"), limit=12.0, value_unit="MiB"))

    launch = load(folder, "launch_overhead.json") or {}
    rows.append(Row("headless launch over the service's own start (ms), at most", "ms", launch.get("launch_ms"),
                    launch.get("service_ms"), launch.get("overhead_ms"), launch.get("overhead_ms_q1"),
                    launch.get("overhead_ms_q3"), 25.0, value_unit="ms", pairs=launch.get("pairs")))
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
    if unit == "x":
        return "%.2f" % value
    return "%.3f ms" % value if unit == "ms" and abs(value) < 10 else "%.1f ms" % value


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    print("%-70s %11s %11s %10s %24s  %s" % ("goal", "ours", "reference", "median", "quartiles (pairs)",
                                              "holds"))
    for row in goals(sys.argv[1]):
        verdict = row.verdict()
        failed += verdict in ("NO", "not measured")
        spread = ("%s .. %s" % (figure(row.low, row.value_unit), figure(row.high, row.value_unit))
                  if row.low is not None and row.high is not None else "-")
        if row.pairs:
            spread += " (%d)" % row.pairs
        limit = "" if row.limit is None else " (limit %g)" % row.limit
        print("%-70s %11s %11s %10s %24s  %s%s" % (row.goal, figure(row.ours, row.unit),
                                                  figure(row.reference, row.unit),
                                                  figure(row.value, row.value_unit), spread, verdict, limit))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
