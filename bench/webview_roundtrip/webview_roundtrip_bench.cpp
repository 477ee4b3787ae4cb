// The JavaScript-to-native-to-JavaScript round trip of a real WebKitGTK webview under Xvfb: a page served on
// the control origin calls local_credential through the bridge script 2,000 times in a row and times each
// call; the counters give the median and the 99th percentile in milliseconds, and the memory of the whole
// application (PSS summed over this process and WebKit's processes) with the splash and that page open.
#ifdef ORLAVO_HAVE_GTK

#include <benchmark/benchmark.h>

#include "gtk/support/bridge_app.hpp"
#include "gtk/support/page_server.hpp"
#include "gtk/support/process_tree.hpp"
#include "main/generated_context.hpp"
#include "main/splash_window.hpp"

namespace orlavo::gtk_testing {
namespace {

constexpr int kCalls = 2000;

const std::string kPage = R"(<!doctype html>
<html><body><p>round trip</p><script>
  window.roundTrips = async (count) => {
    const times = new Float64Array(count);
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await orlavoAuth.credential();
      times[i] = performance.now() - start;
    }
    times.sort();
    return {median: times[Math.floor(count / 2)], p99: times[Math.floor(count * 0.99)],
            mean: times.reduce((a, b) => a + b, 0) / count};
  };
</script></body></html>)";

void WebviewRoundTrip(benchmark::State& state) {
    PageServer server({{"/bench.html", kPage}});
    GtkApp app(main::generated_context(), bridge_configuration(server.port(), std::string(64, 'a')));
    if (!app.failure().empty()) {
        state.SkipWithError(app.failure().c_str());
        return;
    }
    auto splash = main::open_splash_window(app.app(), true);
    auto page = open_main_window(app, server.url("/bench.html"));
    if (!splash || !page || !app.wait_for("main", "return typeof window.roundTrips === 'function';") ||
        !app.wait_for("splash", "return document.readyState === 'complete';")) {
        state.SkipWithError("the windows did not load");
        return;
    }
    framework::Json figures;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto answer = app.backend().evaluate("main", "return await window.roundTrips(" + std::to_string(kCalls) + ");",
                                             std::chrono::seconds(60));
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            return;
        }
        figures = *answer;
        state.SetIterationTime(elapsed.count());
    }
    std::uint64_t pss = 0;
    int processes = 0;
    for (const auto& process : application_processes()) {
        pss += process.pss_kib;
        ++processes;
    }
    state.counters["median_ms"] = figures.value("median", 0.0);
    state.counters["p99_ms"] = figures.value("p99", 0.0);
    state.counters["mean_ms"] = figures.value("mean", 0.0);
    state.counters["pss_mib"] = static_cast<double>(pss) / 1024.0;
    state.counters["processes"] = processes;
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(WebviewRoundTrip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
