// Memory of the whole process tree (a program and WebKit's processes, PSS) as a user gets it, ours against a
// bare WebKitGTK program, both on the stand-in service's pages under Xvfb.
//
// Both are separate programs that this one starts in turn, never beside each other (so that no library page
// is shared between them), with the same environment and a private session bus of their own that ends with
// them (without one, a program with a display starts a session bus and an accessibility bus that outlive it),
// and that open the windows of a launch in the same
// order, sizes and pages: the splash first, then the main window at its real size on the service's page in a
// view related to the splash's, shown once its page has loaded while the splash closes (ours_page.cpp: the
// application's own code; bare_page.cpp: GTK and WebKitGTK alone). Each tree is read the same time after its
// program reported the main window shown. Ours then opens the overlay, its menu and the guides, which must
// share the one web process, and is read again. The pairs run in alternating order.
//
// Counters (MiB unless named otherwise): ours_mib and bare_mib (medians over the pairs), ratio with ratio_q1,
// ratio_q3 and ratio_pairs (the median and quartiles of the per-pair ratios ours / bare); the same for the
// trees' private memory (ours_private_mib, bare_private_mib, private_ratio...), which other programs mapping
// the same libraries do not move as they move PSS; ours_four_windows_mib
// with its quartiles, ours_native_mib (the median of our program's own process with four windows) and
// web_processes (the most seen with four windows).
#ifdef ORLAVO_HAVE_GTK

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend/main_window.hpp"
#include "gtk/support/process_tree.hpp"
#include "gtk/support/xvfb.hpp"
#include "main/splash_window.hpp"
#include "platform/child_process.hpp"
#include "paired_figures.hpp"
#include "support/private_bus.hpp"
#include "webview_common/app_pages.hpp"

namespace orlavo::gtk_testing {
namespace {

using bench::percentile;

// PSS moves by tens of MiB as other programs map the same libraries, on either side of a pair: enough pairs
// that two runs in a row on a quiet machine agree on the verdict.
constexpr int kPairs = 16;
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

// Reads the child's standard output until a line equals `wanted`; false when it ends first. The children
// bound their own steps, so the line or the end of their output always comes.
bool wait_for_line(platform::LineReader& lines, const std::string& wanted) {
    while (true) {
        auto line = lines.next_line();
        if (!line || !*line) return false;
        if (**line == wanted) return true;
        if ((*line)->starts_with("failed:")) std::fprintf(stderr, "%s\n", (*line)->c_str());
    }
}

// Reads the line "windows splash=WxH main=WxH" that both programs print before "ready".
bool read_sizes(platform::LineReader& lines, std::string& sizes) {
    while (true) {
        auto line = lines.next_line();
        if (!line || !*line) return false;
        if ((*line)->starts_with("windows ")) {
            sizes = (*line)->substr(8);
            return true;
        }
        if ((*line)->starts_with("failed:")) std::fprintf(stderr, "%s\n", (*line)->c_str());
    }
}

struct RemoveFolder {
    std::filesystem::path path;
    ~RemoveFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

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

struct Tree {
    double total_mib = 0;
    double private_mib = 0;
    double root_mib = 0;
    int web_processes = 0;
};

Tree read_tree(int root) {
    Tree tree;
    for (const auto& process : process_tree(root)) {
        if (process.pid == root) tree.root_mib = mib(process.pss_kib);
        if (process.name.starts_with("WebKitWebProces")) ++tree.web_processes;
        tree.total_mib += mib(process.pss_kib);
        tree.private_mib += mib(process.private_kib);
    }
    return tree;
}

// One program of the comparison, started with a fresh home of its own; the tree once it reported the main
// window shown, and (when asked) once it reported the four windows shown.
struct Run {
    std::string sizes;  // "splash=WxH main=WxH" as the program reported it
    Tree launch;
    std::optional<Tree> four;
};

std::optional<Run> run_program(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& display, bool four_windows) {
    const auto home = std::filesystem::temp_directory_path() /
                      ("orlavo-memory-home-" + std::to_string(::getpid()) + "-" + std::to_string(unused_loopback_port()));
    RemoveFolder remove_home{home};
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    testing::PrivateBus bus(home / "bus");
    if (!bus.failure().empty()) {
        std::fprintf(stderr, "failed: %s\n", bus.failure().c_str());
        return std::nullopt;
    }
    platform::SpawnOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = std::map<std::string, std::string>{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"DISPLAY", display}, {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()}, {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()}, {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"LANG", "C.UTF-8"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    options.stdin_mode = platform::Stdio::pipe;
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    options.end_group_at_exit = true;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::nullopt;
    auto input = child->take_stdin();
    platform::LineReader lines(*child->take_stdout());
    std::optional<Run> run;
    std::string sizes;
    if (read_sizes(lines, sizes) && wait_for_line(lines, "ready")) {
        std::this_thread::sleep_for(kSettle);
        run.emplace();
        run->sizes = sizes;
        run->launch = read_tree(child->pid());
        if (four_windows) {
            if (input && input->write_all("four\n") && wait_for_line(lines, "ready")) {
                std::this_thread::sleep_for(kSettle);
                run->four = read_tree(child->pid());
            } else {
                run.reset();
            }
        }
    }
    if (input) input->close();
    if (!child->wait_for(std::chrono::seconds(10)).value_or(std::nullopt)) {
        (void)child->kill_within(std::chrono::seconds(10));
    }
    return run;
}

void WebviewMemory(benchmark::State& state) {
    std::string error;
    const Xvfb* server = Xvfb::shared(&error);
    if (server == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    StandInService service;
    if (!service.start()) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    const auto pages = std::filesystem::temp_directory_path() / ("orlavo-memory-pages-" + std::to_string(::getpid()));
    RemoveFolder remove_pages{pages};
    if (!bench::write_app_pages(pages)) {
        state.SkipWithError("the application's pages could not be written out");
        return;
    }
    const auto data = std::filesystem::temp_directory_path() / ("orlavo-memory-data-" + std::to_string(::getpid()));
    RemoveFolder remove_data{data};
    std::filesystem::create_directories(data);
    // The splash's size: the application's rule caps it at 860 x 590 on any display this size or larger, as
    // the X server's is; both programs report the sizes they got, and they must agree.
    const auto splash = main::splash_geometry(main::kFallbackWorkArea);
    const std::vector<std::string> bare_arguments{service.url("/"),
                                                  pages.string(),
                                                  std::to_string(static_cast<int>(backend::kMainWindowWidth)),
                                                  std::to_string(static_cast<int>(backend::kMainWindowHeight)),
                                                  std::to_string(static_cast<int>(splash.width)),
                                                  std::to_string(static_cast<int>(splash.height))};
    const std::vector<std::string> our_arguments{std::to_string(service.port), service.token, data.string()};

    std::vector<double> ours, bare, ratios, ours_private, bare_private, private_ratios, four, native;
    int web_processes = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            std::optional<Run> our_run, bare_run;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (pair % 2 == 0)) {
                    our_run = run_program(ORLAVO_OUR_PAGE, our_arguments, server->display(), true);
                } else {
                    bare_run = run_program(ORLAVO_BARE_PAGE, bare_arguments, server->display(), false);
                }
            }
            if (!our_run || !bare_run) {
                state.SkipWithError(!our_run ? "our program did not show its windows" : "the bare program did not "
                                                                                          "show its windows");
                return;
            }
            if (our_run->sizes != bare_run->sizes) {
                state.SkipWithError(("the windows differ: ours " + our_run->sizes + ", bare " + bare_run->sizes).c_str());
                return;
            }
            ours.push_back(our_run->launch.total_mib);
            bare.push_back(bare_run->launch.total_mib);
            ratios.push_back(our_run->launch.total_mib / bare_run->launch.total_mib);
            ours_private.push_back(our_run->launch.private_mib);
            bare_private.push_back(bare_run->launch.private_mib);
            private_ratios.push_back(our_run->launch.private_mib / bare_run->launch.private_mib);
            four.push_back(our_run->four->total_mib);
            native.push_back(our_run->four->root_mib);
            web_processes = std::max(web_processes, our_run->four->web_processes);
        }
    }
    state.counters["ours_mib"] = percentile(ours, 0.5);
    state.counters["bare_mib"] = percentile(bare, 0.5);
    bench::paired_counters(state, "ratio", ratios);
    state.counters["ours_private_mib"] = percentile(ours_private, 0.5);
    state.counters["bare_private_mib"] = percentile(bare_private, 0.5);
    bench::paired_counters(state, "private_ratio", private_ratios);
    state.counters["ours_four_windows_mib"] = percentile(four, 0.5);
    state.counters["ours_four_windows_mib_q1"] = percentile(four, 0.25);
    state.counters["ours_four_windows_mib_q3"] = percentile(four, 0.75);
    state.counters["ours_native_mib"] = percentile(native, 0.5);
    state.counters["web_processes"] = web_processes;
}

BENCHMARK(WebviewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
