// The JavaScript-to-native-to-JavaScript round trip of a real WebKitGTK webview under Xvfb, ours against a
// bare reference (bare_webview.hpp), paired chunk by chunk in one run: the machines are shared and noisy, so
// only ratios of neighbouring measurements mean anything.
//
// Ours: the application's real main window (its size, menu and bridge script) on a page of the control
// origin that calls local_credential through the bridge script, each call waiting for the previous answer.
// The bare reference does the same in a plain window of the same size whose reply-carrying handler answers
// at once. Both live in this process and its toolkit loop, each with a web process of its own.
//
// Each round measures both twice, in chunks of calls that alternate between the two so that the machine's
// load of the moment falls on both alike: with both measured windows shown, and with the splash as the
// application has it while the main page starts: both measured windows hidden and each side's splash shown
// (the same pages, the same size, a view related to the measured one so it shares its web process), timing
// started only once each splash has loaded its ribbon, its wave has been told to settle and reports so, and
// two animation frames have passed. WebKit rounds performance.now() to whole milliseconds, so the round trips
// are timed natively: the time between two consecutive calls reaching native code is one full trip.
//
// Counters, for "plain" and "splash": ours and the bare's median and 99th percentile over all trips (ms); the
// median of the ratios ours / bare of the chunk medians, chunk by chunk as they ran in pairs, and of the
// rounds' 99th percentiles, each with its quartiles and number of pairs; the same for the differences of the
// chunk medians (added_ms); the trips of 20 ms or more of each.
#ifdef ORLAVO_HAVE_GTK

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "backend/main_window.hpp"
#include "bare_webview.hpp"
#include "gtk/support/bridge_app.hpp"
#include "gtk/support/page_server.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"
#include "main/splash_window.hpp"
#include "paired_figures.hpp"
#include "support/private_bus.hpp"
#include "webview_common/app_pages.hpp"

namespace orlavo::gtk_testing {
namespace {

using bench::percentile;

using Clock = std::chrono::steady_clock;

constexpr int kChunk = 50;   // calls in a row of one side
constexpr int kChunks = 20;  // chunks of each side per round and condition
constexpr int kRounds = 11;
constexpr int kWarmUpCalls = 200;
constexpr double kStallMs = 20;

// The same condition for both splashes before timing starts: the page is the splash's own (not the empty
// document before it) with its ribbon loaded, two animation frames have passed, and the wave is still.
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

// Polls until `says` holds, as the tests wait for a page: every 25 ms, at most 30 s.
bool wait_until(const std::function<bool()>& says) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (says()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// One side of the comparison, driven the same way for both.
struct Arm {
    std::function<bool(int calls)> round_trips;  // runs the calls; their arrivals land in `arrivals`
    std::function<bool()> show_splash;           // opens the splash and returns once it has settled
    std::function<void()> close_splash;
    std::function<bool(bool)> show_main;
    std::shared_ptr<Arrivals> arrivals = std::make_shared<Arrivals>();
    std::vector<double> trips[2];  // all trips, without and with the splash
    std::vector<double> medians[2];  // per chunk
    std::vector<double> p99s[2];     // per round
    std::vector<double> round;       // the trips of the round under way

    // One chunk of calls in a row: only the gaps inside it are trips.
    bool measure_chunk(int condition) {
        if (!round_trips(kChunk)) return false;
        auto taken = arrivals->take_trips();
        medians[condition].push_back(percentile(taken, 0.5));
        round.insert(round.end(), taken.begin(), taken.end());
        return true;
    }
    void end_round(int condition) {
        p99s[condition].push_back(percentile(round, 0.99));
        trips[condition].insert(trips[condition].end(), round.begin(), round.end());
        round.clear();
    }
};

// Both sides' chunks of a round, alternating one by one (the first of each pair alternating too), so that
// the machine's load of the moment falls on both alike.
bool interleave(Arm& ours, Arm& bare, int round, int condition) {
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        Arm* first = (chunk + round) % 2 == 0 ? &ours : &bare;
        Arm* second = first == &ours ? &bare : &ours;
        if (!first->measure_chunk(condition) || !second->measure_chunk(condition)) return false;
    }
    ours.end_round(condition);
    bare.end_round(condition);
    return true;
}

// The ratios ours / bare of values taken in pairs.
std::vector<double> ratios_of(const std::vector<double>& ours, const std::vector<double>& bare) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.size(), bare.size()); ++i) {
        if (bare[i] > 0) ratios.push_back(ours[i] / bare[i]);
    }
    return ratios;
}

// The differences ours - bare of values taken in pairs.
std::vector<double> differences_of(const std::vector<double>& ours, const std::vector<double>& bare) {
    std::vector<double> differences;
    for (std::size_t i = 0; i < std::min(ours.size(), bare.size()); ++i) differences.push_back(ours[i] - bare[i]);
    return differences;
}

void WebviewRoundTrip(benchmark::State& state) {
    // Without a session bus, the toolkit and WebKit's processes would each start one, and an accessibility bus,
    // that outlive this program.
    if (auto failure = testing::PrivateBus::use_for_this_process(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    PageServer server({{"/", kPage}, {"/bare.html", bench::kBarePage}});
    Arm ours, bare_arm;
    auto configure = bridge_configuration(server.port(), std::string(64, 'a'));
    GtkApp app(main::generated_context(), [configure, arrivals = ours.arrivals](framework::Builder& builder) {
        configure(builder);
        builder.invoke_handler([arrivals](framework::Invoke& call) {
            if (call.command == "local_credential") arrivals->add();
            return main::invoke_handler(call);
        });
    });
    if (!app.failure().empty()) {
        state.SkipWithError(app.failure().c_str());
        return;
    }
    // The application's own main window, built as at start (hidden) and then shown.
    auto shell = app.app().state<Shell>();
    auto main_window = shell ? backend::open_main_window(app.app(), **shell)
                             : framework::Result<framework::Window>(std::unexpected(shell.error()));
    if (!main_window || !main_window->show() ||
        !app.wait_for("main", "return typeof window.roundTrips === 'function';", 60s)) {
        state.SkipWithError("our window did not load");
        return;
    }

    const auto pages = std::filesystem::temp_directory_path() / ("orlavo-roundtrip-" + std::to_string(::getpid()));
    struct RemoveFolder {
        std::filesystem::path path;
        ~RemoveFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove_pages{pages};
    if (!bench::write_app_pages(pages)) {
        state.SkipWithError("the application's pages could not be written out");
        return;
    }
    const auto splash = main::splash_geometry(main::primary_work_area(app.app()));
    bench::BareSizes sizes{static_cast<int>(backend::kMainWindowWidth), static_cast<int>(backend::kMainWindowHeight),
                           static_cast<int>(splash.width), static_cast<int>(splash.height)};
    auto* toolkit = &app.backend();
    bench::BareWebview bare([toolkit](std::function<void()> task) { return toolkit->post(std::move(task)); },
                            [arrivals = bare_arm.arrivals] { arrivals->add(); }, sizes,
                            std::string(framework::kAppScheme), pages.string());
    if (!bare.open(server.url("/bare.html"))) {
        state.SkipWithError("the bare window did not load");
        return;
    }

    ours.round_trips = [&app](int calls) {
        return app.backend()
            .evaluate("main", "return await window.roundTrips(" + std::to_string(calls) + ");", std::chrono::seconds(120))
            .has_value();
    };
    ours.show_splash = [&app] {
        auto opened = main::open_splash_window(app.app(), true);
        if (!opened) return false;
        // As when the main window is built: settled at once, which may come before its page has loaded.
        main::settle_splash(app.app());
        return wait_until([&app] {
            auto settled = app.backend().evaluate(std::string(main::kSplashLabel), kSplashSettled, 5s);
            return settled && *settled == true;
        });
    };
    ours.close_splash = [&app] {
        if (auto window = app.app().get_window(std::string(main::kSplashLabel))) (void)window->close();
    };
    ours.show_main = [&app](bool visible) {
        auto window = app.app().get_window("main");
        return window && (visible ? window->show() : window->hide()).has_value();
    };
    bare_arm.round_trips = [&bare](int calls) { return bare.round_trips(calls, std::chrono::seconds(120)).has_value(); };
    bare_arm.show_splash = [&bare] {
        return bare.show_splash() && wait_until([&bare] { return bare.splash_says(kSplashSettled); });
    };
    bare_arm.close_splash = [&bare] { bare.close_splash(); };
    bare_arm.show_main = [&bare](bool visible) {
        bare.set_visible(visible);
        return true;
    };

    // The same string as the bare's window_sizes(), from the application's windows.
    auto our_sizes = [&app] {
        auto size_of = [&app](std::string_view label) {
            auto window = app.app().get_window(label);
            auto size = window ? window->inner_size() : framework::Result<framework::PhysicalSize>(std::unexpected(""));
            return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : std::string("none");
        };
        return "main=" + size_of("main") + " splash=" + size_of(main::kSplashLabel);
    };

    for (auto _ : state) {
        if (!ours.round_trips(kWarmUpCalls) || !bare_arm.round_trips(kWarmUpCalls)) {
            state.SkipWithError("the first round trips failed");
            return;
        }
        (void)ours.arrivals->take_trips();
        (void)bare_arm.arrivals->take_trips();
        for (int round = 0; round < kRounds; ++round) {
            std::string failed;
            if (!interleave(ours, bare_arm, round, 0)) failed = "round trips with the windows shown";
            // With the splashes: both measured windows hidden, both splashes shown and settled.
            for (Arm* arm : {&ours, &bare_arm}) {
                if (failed.empty() && !arm->show_main(false)) failed = "a measured window did not hide";
            }
            Arm* order[2] = {&ours, &bare_arm};
            if (round % 2 == 1) std::swap(order[0], order[1]);
            for (Arm* arm : order) {
                if (failed.empty() && !arm->show_splash()) failed = "a splash did not settle";
            }
            if (failed.empty() && round == 0 && our_sizes() != bare.window_sizes()) {
                failed = "the windows differ: ours " + our_sizes() + ", bare " + bare.window_sizes();
            }
            if (failed.empty() && !interleave(ours, bare_arm, round, 1)) failed = "round trips with the splash";
            for (Arm* arm : {&ours, &bare_arm}) {
                arm->close_splash();
                (void)arm->show_main(true);
            }
            if (!failed.empty()) {
                state.SkipWithError(failed.c_str());
                return;
            }
        }
    }
    static const char* const kConditions[2] = {"plain", "splash"};
    for (int condition = 0; condition < 2; ++condition) {
        const std::string name = kConditions[condition];
        state.counters[name + "_ours_median_ms"] = percentile(ours.trips[condition], 0.5);
        state.counters[name + "_bare_median_ms"] = percentile(bare_arm.trips[condition], 0.5);
        state.counters[name + "_ours_p99_ms"] = percentile(ours.trips[condition], 0.99);
        state.counters[name + "_bare_p99_ms"] = percentile(bare_arm.trips[condition], 0.99);
        const auto& our_medians = ours.medians[condition];
        const auto& bare_medians = bare_arm.medians[condition];
        bench::paired_counters(state, name + "_median_ratio", ratios_of(our_medians, bare_medians));
        // What ours adds to a call: unlike the ratio, this does not shrink as the machine's load lengthens both.
        bench::paired_counters(state, name + "_added_ms", differences_of(our_medians, bare_medians));
        bench::paired_counters(state, name + "_p99_ratio", ratios_of(ours.p99s[condition], bare_arm.p99s[condition]));
        for (auto [arm, who] : {std::pair{&ours, "ours"}, std::pair{&bare_arm, "bare"}}) {
            const auto& trips = arm->trips[condition];
            state.counters[name + "_" + who + "_stalls"] = static_cast<double>(
                std::count_if(trips.begin(), trips.end(), [](double ms) { return ms >= kStallMs; }));
        }
    }
    state.counters["rounds"] = kRounds;
    state.SetItemsProcessed(state.iterations() * kRounds * kChunks * kChunk * 4);
}

BENCHMARK(WebviewRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
