#pragma once
// Figures of measurements taken in pairs: percentiles, and the counters a goal is judged on.

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace orlavo::bench {

// The value below which `fraction` of the values lie (of the two middle ones, the upper is the median);
// 0 when there is none.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// `name` (the median of the per-pair values, ratios or differences), with `name`_q1, `name`_q3 (their
// quartiles) and `name`_pairs.
inline void paired_counters(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    if (values.empty()) return;
    state.counters[name] = percentile(values, 0.5);
    state.counters[name + "_q1"] = percentile(values, 0.25);
    state.counters[name + "_q3"] = percentile(values, 0.75);
    state.counters[name + "_pairs"] = static_cast<double>(values.size());
}

}  // namespace orlavo::bench
