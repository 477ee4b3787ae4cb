// The JavaScript-to-native-to-JavaScript round trip of a real WebKitGTK webview under Xvfb: a page served on
// the control origin calls local_credential through the bridge script 2,000 times in a row, each call waiting
// for the previous answer. WebKit rounds performance.now() to whole milliseconds, so the round trips are
// timed natively instead: the time between two consecutive calls reaching the dispatcher is one full trip
// (the answer to the page, its promise, the next call back). The counters give the median and the 99th
// percentile in milliseconds, and the memory of the whole application (PSS summed over this process and
// WebKit's processes) with the splash and that page open.
#ifdef ORLAVO_HAVE_GTK

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "main/invoke_handler.hpp"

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
    for (let i = 0; i < count; i++) await orlavoAuth.credential();
    return true;
  };
</script></body></html>)";

struct Arrivals {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<double> native_ms;  // from the dispatcher's start to the answer handed to WebKit
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

void WebviewRoundTrip(benchmark::State& state) {
    PageServer server({{"/bench.html", kPage}});
    auto arrivals = std::make_shared<Arrivals>();
    auto configure = bridge_configuration(server.port(), std::string(64, 'a'));
    GtkApp app(main::generated_context(), [configure, arrivals](framework::Builder& builder) {
        configure(builder);
        builder.invoke_handler([arrivals](framework::Invoke& call) {
            if (call.command != "local_credential") return main::invoke_handler(call);
            auto start = std::chrono::steady_clock::now();
            bool handled = main::invoke_handler(call);
            auto end = std::chrono::steady_clock::now();
            std::lock_guard lock(arrivals->mutex);
            arrivals->times.push_back(start);
            arrivals->native_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            return handled;
        });
    });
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
    std::vector<double> trips;
    std::vector<double> native;
    for (auto _ : state) {
        {
            std::lock_guard lock(arrivals->mutex);
            arrivals->times.clear();
            arrivals->native_ms.clear();
        }
        auto start = std::chrono::steady_clock::now();
        auto answer = app.backend().evaluate("main", "return await window.roundTrips(" + std::to_string(kCalls) + ");",
                                             std::chrono::seconds(60));
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            return;
        }
        state.SetIterationTime(elapsed.count());
        std::lock_guard lock(arrivals->mutex);
        for (std::size_t i = 1; i < arrivals->times.size(); ++i) {
            trips.push_back(std::chrono::duration<double, std::milli>(arrivals->times[i] - arrivals->times[i - 1]).count());
        }
        native.insert(native.end(), arrivals->native_ms.begin(), arrivals->native_ms.end());
    }
    // The test's own X server is a child of this process but not part of the application.
    std::uint64_t pss = 0, pss_web = 0, pss_network = 0;
    int processes = 0;
    for (const auto& process : application_processes()) {
        if (process.name == "Xvfb") continue;
        pss += process.pss_kib;
        if (process.name.starts_with("WebKitWebProces")) pss_web += process.pss_kib;
        if (process.name.starts_with("WebKitNetworkPr")) pss_network += process.pss_kib;
        ++processes;
    }
    state.counters["pss_web_mib"] = static_cast<double>(pss_web) / 1024.0;
    state.counters["pss_network_mib"] = static_cast<double>(pss_network) / 1024.0;
    state.counters["median_ms"] = percentile(trips, 0.5);
    state.counters["p99_ms"] = percentile(trips, 0.99);
    state.counters["native_median_ms"] = percentile(native, 0.5);
    state.counters["pss_mib"] = static_cast<double>(pss) / 1024.0;
    state.counters["processes"] = processes;
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(WebviewRoundTrip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
