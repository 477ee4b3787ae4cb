// Memory of the whole process tree (this process and WebKit's processes, PSS) against a bare WebKitGTK program
// showing the same page, both on the stand-in service's pages under Xvfb, the bare one measured before and
// after ours in the same run.
//
// Ours is measured three times as it grows: the main page alone; the same after a splash window was opened,
// settled and closed (its memory should be given back); and with all four windows open (main, the overlay,
// its menu and the guides, shown), which must share one web process.
//
// Counters (MiB unless named otherwise): bare_mib (the lower of the two bare figures), ours_main_mib,
// ours_after_splash_mib, ours_four_windows_mib, ours_native_mib (this process alone, four windows open) and
// web_processes.
#ifdef ORLAVO_HAVE_GTK

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "gtk/support/bridge_app.hpp"
#include "gtk/support/process_tree.hpp"
#include "gtk/support/xvfb.hpp"
#include "main/generated_context.hpp"
#include "main/shell.hpp"
#include "main/splash_window.hpp"
#include "platform/child_process.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::gtk_testing {
namespace {

// Pages and processes settle (caches trimmed, first paints done) before a figure is read.
constexpr auto kSettle = std::chrono::seconds(3);

std::uint16_t unused_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

// Reads the child's standard output until a line equals `wanted`; false when it ends first.
bool wait_for_line(platform::LineReader& lines, const std::string& wanted) {
    while (true) {
        auto line = lines.next_line();
        if (!line || !*line) return false;
        if (**line == wanted) return true;
    }
}

// The stand-in speech service on free ports, its pages served on its control port.
struct StandInService {
    std::optional<platform::ChildProcess> child;
    std::uint16_t port = 0;
    std::string token = std::string(64, 'b');

    bool start() {
        port = unused_loopback_port();
        platform::SpawnOptions options;
        options.program = "python3";
        options.search_path = true;
        options.arguments = {"server.py"};
        options.working_folder = std::string(ORLAVO_SOURCE_DIR) + "/tools/stand-in-service";
        options.environment = std::map<std::string, std::string>{
            {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"PYTHONDONTWRITEBYTECODE", "1"},
            {"CONTROL_PORT", std::to_string(port)}, {"WS_PORT", std::to_string(unused_loopback_port())},
            {"OV_LOCAL_TOKEN", token}, {"ORLAVO_INSTANCE", "00000000-0000-4000-8000-000000000001"}};
        options.stdin_mode = platform::Stdio::pipe;
        options.stdout_mode = platform::Stdio::pipe;
        options.stderr_mode = platform::Stdio::null_device;
        options.end_group_at_exit = true;
        auto spawned = platform::ChildProcess::spawn(options);
        if (!spawned) return false;
        child.emplace(std::move(*spawned));
        platform::LineReader lines(*child->take_stdout());
        return wait_for_line(lines, "Control server on http://127.0.0.1:" + std::to_string(port));
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    ~StandInService() {
        if (child) (void)child->kill_within(std::chrono::seconds(10));
    }
};

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// PSS of the bare program's tree once its page has loaded and settled; nothing when it did not load.
std::optional<double> bare_tree_mib(const std::string& url) {
    platform::SpawnOptions options;
    options.program = ORLAVO_BARE_PAGE;
    options.arguments = {url};
    options.stdin_mode = platform::Stdio::pipe;
    options.stdout_mode = platform::Stdio::pipe;
    options.end_group_at_exit = true;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::nullopt;
    platform::LineReader lines(*child->take_stdout());
    std::optional<double> figure;
    if (wait_for_line(lines, "loaded")) {
        std::this_thread::sleep_for(kSettle);
        std::uint64_t pss = 0;
        for (const auto& process : process_tree(child->pid())) pss += process.pss_kib;
        figure = mib(pss);
    }
    child->close_stdin();
    if (!child->wait_for(std::chrono::seconds(10)).value_or(std::nullopt)) (void)child->kill_within(std::chrono::seconds(10));
    return figure;
}

struct OurTree {
    double total_mib = 0;
    double native_mib = 0;
    int web_processes = 0;
};

// This process and its descendants, without the X server and the service (which the bare tree lacks too).
OurTree our_tree(int service_pid) {
    std::this_thread::sleep_for(kSettle);
    OurTree tree;
    std::set<int> service_pids;
    for (const auto& process : process_tree(service_pid)) service_pids.insert(process.pid);
    for (const auto& process : application_processes()) {
        if (process.name == "Xvfb" || service_pids.contains(process.pid)) continue;
        if (process.pid == ::getpid()) tree.native_mib = mib(process.pss_kib);
        if (process.name.starts_with("WebKitWebProces")) ++tree.web_processes;
        tree.total_mib += mib(process.pss_kib);
    }
    return tree;
}

// Ours on the same page, growing from the main window alone to all four windows; the failed step or null.
const char* measure_ours(const StandInService& service, const std::string& page, OurTree& main_alone,
                         OurTree& after_splash, OurTree& four) {
    GtkApp app(main::generated_context(), bridge_configuration(service.port, service.token));
    if (!app.failure().empty()) return "our application did not start";
    // The overlay reads and saves its geometry in the data folder: a throw-away one.
    const auto data_dir = std::filesystem::temp_directory_path() / ("orlavo-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data_dir);
    app.app().try_state<Shell>()->data_dir = data_dir;
    struct RemoveFolder {
        std::filesystem::path path;
        ~RemoveFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove_data_dir{data_dir};
    const auto complete = "return document.readyState === 'complete';";
    if (!open_main_window(app, page) || !app.wait_for("main", complete, 60s)) return "our main page did not load";
    main_alone = our_tree(service.child->pid());

    {
        auto splash = main::open_splash_window(app.app(), true);
        if (!splash || !app.wait_for(std::string(main::kSplashLabel), complete, 30s)) return "the splash did not load";
        main::settle_splash(app.app());
        (void)splash->close();
    }
    after_splash = our_tree(service.child->pid());

    if (!windows::create_overlay_window(app.app())) return "the overlay did not open";
    for (auto label : {windows::kGuidesLabel, windows::kMenuLabel}) {
        if (auto window = app.app().get_window(std::string(label))) (void)window->show();
    }
    for (auto label : {windows::kOverlayLabel, windows::kGuidesLabel, windows::kMenuLabel}) {
        if (!app.wait_for(std::string(label), complete, 60s)) return "the overlay, its menu or the guides did not load";
    }
    four = our_tree(service.child->pid());
    return nullptr;
}

void WebviewMemory(benchmark::State& state) {
    if (Xvfb::shared() == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    ::setenv("DISPLAY", Xvfb::shared()->display().c_str(), 1);
    StandInService service;
    if (!service.start()) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    const std::string page = service.url("/");
    for (auto _ : state) {
        // The bare program runs alone, before and after ours, so no library page is shared between the two.
        auto bare_before = bare_tree_mib(page);
        if (!bare_before) {
            state.SkipWithError("the bare page did not load");
            return;
        }
        OurTree main_alone, after_splash, four;
        if (const char* failed = measure_ours(service, page, main_alone, after_splash, four)) {
            state.SkipWithError(failed);
            return;
        }
        auto bare_after = bare_tree_mib(page);
        state.counters["bare_mib"] = bare_after ? std::min(*bare_before, *bare_after) : *bare_before;
        state.counters["ours_main_mib"] = main_alone.total_mib;
        state.counters["ours_after_splash_mib"] = after_splash.total_mib;
        state.counters["ours_four_windows_mib"] = four.total_mib;
        state.counters["ours_native_mib"] = four.native_mib;
        state.counters["web_processes"] = four.web_processes;
    }
}

BENCHMARK(WebviewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
