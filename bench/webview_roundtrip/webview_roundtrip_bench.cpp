// The JavaScript-to-native-to-JavaScript round trip of a real WebKitGTK webview under Xvfb, ours against a
// bare reference, alternated in one run (the machines are shared and noisy, so only ratios of neighbouring
// rounds mean anything).
//
// Ours: a page served on the control origin calls local_credential through the bridge script, each call
// waiting for the previous answer. The bare reference (bare_webview.hpp) does the same against a plain
// webview whose reply-carrying handler answers at once. Each is measured with and without the splash window
// open (one program's splash at a time), the splash as the application has it while the main page starts:
// the measured window hidden, the splash the only window shown, its page in the same web process as the
// measured one and its wave settled (the application settles it once the main window is built). WebKit
// rounds performance.now() to whole milliseconds, so the round trips are timed natively: the time between
// two consecutive calls reaching native code is one full trip.
//
// Counters: medians and 99th percentiles in milliseconds per variant, the trips of 20 ms or more, and the
// memory of our application (PSS summed over this process and WebKit's processes, the bare reference's
// web process included as it lives in the same process tree).
#ifdef ORLAVO_HAVE_GTK

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "bare_webview.hpp"
#include "gtk/support/bridge_app.hpp"
#include "gtk/support/page_server.hpp"
#include "gtk/support/process_tree.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/splash_window.hpp"

namespace orlavo::gtk_testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 500;
constexpr int kRounds = 6;
constexpr double kStallMs = 20;

// True once the splash window shows its own page (not the empty document before it) with the ribbon loaded
// and two animation frames have passed: a wave that was not settled has drawn by then.
constexpr const char* kSplashSettled =
    "const img = document.querySelector('.wave img');"
    "if (location.protocol !== 'orlavo:' || document.readyState !== 'complete' || !img || !img.complete) return false;"
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
    "return document.querySelector('.wave').dataset.state === 'still';";

const std::string kPage = R"(<!doctype html>
<html><body><p>round trip</p><script>
  window.roundTrips = async (count) => {
    for (let i = 0; i < count; i++) await orlavoAuth.credential();
    return true;
  };
</script></body></html>)";

struct Arrivals {
    std::mutex mutex;
    std::vector<Clock::time_point> times;

    void add() {
        auto now = Clock::now();
        std::lock_guard lock(mutex);
        times.push_back(now);
    }
    // The gaps between consecutive arrivals, in milliseconds; forgets the arrivals.
    std::vector<double> take_trips() {
        std::lock_guard lock(mutex);
        std::vector<double> trips;
        for (std::size_t i = 1; i < times.size(); ++i) {
            trips.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        }
        times.clear();
        return trips;
    }
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

void WebviewRoundTrip(benchmark::State& state) {
    PageServer server({{"/bench.html", kPage}, {"/bare.html", bench::kBarePage}});
    auto ours = std::make_shared<Arrivals>();
    auto bare_arrivals = std::make_shared<Arrivals>();
    auto configure = bridge_configuration(server.port(), std::string(64, 'a'));
    GtkApp app(main::generated_context(), [configure, ours](framework::Builder& builder) {
        configure(builder);
        builder.invoke_handler([ours](framework::Invoke& call) {
            if (call.command == "local_credential") ours->add();
            return main::invoke_handler(call);
        });
    });
    if (!app.failure().empty()) {
        state.SkipWithError(app.failure().c_str());
        return;
    }
    auto page = open_main_window(app, server.url("/bench.html"));
    if (!page || !app.wait_for("main", "return typeof window.roundTrips === 'function';", 60s)) {
        state.SkipWithError("our window did not load");
        return;
    }
    auto* backend = &app.backend();
    bench::BareWebview bare([backend](std::function<void()> task) { return backend->post(std::move(task)); },
                            [bare_arrivals] { bare_arrivals->add(); });
    if (!bare.open(server.url("/bare.html"))) {
        state.SkipWithError("the bare window did not load");
        return;
    }
    const std::string splash_file = std::string("file://") + ORLAVO_SOURCE_DIR + "/splash/index.html";

    std::map<std::string, std::vector<double>> trips;
    auto run_ours = [&](const std::string& name) {
        auto answer = app.backend().evaluate("main", "return await window.roundTrips(" + std::to_string(kCalls) + ");",
                                             std::chrono::seconds(120));
        if (!answer) return false;
        auto taken = ours->take_trips();
        trips[name].insert(trips[name].end(), taken.begin(), taken.end());
        return true;
    };
    auto run_bare = [&](const std::string& name) {
        if (!bare.round_trips(kCalls, std::chrono::seconds(120))) return false;
        auto taken = bare_arrivals->take_trips();
        trips[name].insert(trips[name].end(), taken.begin(), taken.end());
        return true;
    };

    double pss_mib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const char* failed = nullptr;
            auto step = [&failed](bool done, const char* what) {
                if (!done && failed == nullptr) failed = what;
                return failed == nullptr;
            };
            (void)(step(run_ours("ours"), "our round trips") && step(run_bare("bare"), "the bare round trips"));
            // With the splash, one program's splash at a time (they share this process's toolkit loop), each
            // with its measured window hidden. Ours is settled at once, as the application does when the main
            // window is built, which may come before the splash's page has loaded.
            auto main_window = app.app().get_window("main");
            if (!failed && step(main_window.has_value() && main_window->hide().has_value(), "our window did not hide")) {
                auto splash = main::open_splash_window(app.app(), true);
                if (step(splash.has_value(), "our splash did not open")) {
                    main::settle_splash(app.app());
                    (void)(step(app.wait_for("splash", kSplashSettled, 30s), "our splash did not settle") &&
                           step(run_ours("ours_splash"), "our round trips with the splash"));
                }
                if (!failed && round == kRounds - 1) {
                    std::uint64_t pss = 0;
                    for (const auto& process : application_processes()) {
                        if (process.name != "Xvfb") pss += process.pss_kib;
                    }
                    pss_mib = static_cast<double>(pss) / 1024.0;
                }
                if (splash) (void)splash->close();
                if (main_window) (void)main_window->show();
            }
            (void)(step(failed != nullptr || bare.show_splash(splash_file), "the bare splash did not open") &&
                   step(run_bare("bare_splash"), "the bare round trips with the splash"));
            bare.close_splash();
            if (failed) {
                state.SkipWithError(failed);
                return;
            }
        }
    }
    for (const auto& [name, values] : trips) {
        state.counters[name + "_median_ms"] = percentile(values, 0.5);
        state.counters[name + "_p99_ms"] = percentile(values, 0.99);
        state.counters[name + "_stalls"] =
            static_cast<double>(std::count_if(values.begin(), values.end(), [](double ms) { return ms >= kStallMs; }));
    }
    state.counters["pss_mib"] = pss_mib;
    state.SetItemsProcessed(state.iterations() * kRounds * kCalls * 4);
}

BENCHMARK(WebviewRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
