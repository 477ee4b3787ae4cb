#include "launch/support/launched_program.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace orlavo::testing {

// ORLAVO_BINARY_DIR is a compile definition; the executable is expected at src/orlavo beneath it.
std::filesystem::path built_program() { return std::filesystem::path(ORLAVO_BINARY_DIR) / "src" / "orlavo"; }

void lay_out_resources(const std::filesystem::path& folder, bool with_python) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(built_program(), folder / "orlavo", fs::copy_options::overwrite_existing);
    const auto module = built_program().parent_path() / "liborlavo-gtk.so";
    // The module is copied only when it was built, so a build without GTK still gets a complete
    // headless layout.
    if (fs::exists(module)) fs::copy_file(module, folder / module.filename(), fs::copy_options::overwrite_existing);
    fs::copy(fs::path(ORLAVO_SOURCE_DIR) / "tools" / "stand-in-service", folder / "backend",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Without python the folder has no python directory at all, which is what the launch test uses
    // to get the missing-interpreter dialog.
    if (!with_python) return;
    fs::create_directories(folder / "python" / "bin");
    // The fallback /bin/python3 is not checked. create_symlink throws if the link already exists,
    // so a folder can be laid out with python only once.
    fs::path python = fs::exists("/usr/bin/python3") ? fs::path("/usr/bin/python3") : fs::path("/bin/python3");
    fs::create_symlink(python, folder / "python" / "bin" / "python3");
}

LaunchedProgram::LaunchedProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                                 std::vector<std::string> args, std::optional<std::string> display,
                                 const std::map<std::string, std::string>& extra_environment)
    : home_(home) {
    std::filesystem::create_directories(home / "runtime");
    // The runtime folder is made owner-only (0700), as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    // The shell only redirects standard error and then becomes the program.
    std::string command = "exec \"$0\" \"$@\" 2>\"$ORLAVO_TEST_STDERR\"";
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    // With sh -c, the word after the command becomes $0 and the rest become $@. exec then replaces
    // the shell, so the child's pid is the program's own pid.
    options.arguments = {"-c", command, program.string()};
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    // The environment is replaced, not inherited: only these entries and the extra ones reach the
    // program.
    options.environment = std::map<std::string, std::string>{
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"ORLAVO_BACKEND", "headless"},
        {"ORLAVO_HEADLESS_TRACE", (home / "trace.jsonl").string()},
        {"ORLAVO_TEST_STDERR", (home / "stderr.txt").string()},
        {"LANG", "C.UTF-8"},
    };
    // map::insert skips keys that are already present, so extra_environment can add names such as
    // LD_PRELOAD but cannot override these base entries.
    options.environment->insert(extra_environment.begin(), extra_environment.end());
    if (display) {
        // With a display, ORLAVO_BACKEND is removed and the program chooses its backend itself;
        // the trace variable stays set.
        options.environment->erase("ORLAVO_BACKEND");
        (*options.environment)["DISPLAY"] = *display;
#if defined(__SANITIZE_ADDRESS__)
        // LeakSanitizer's scan at exit crashes beside the toolkit's own threads; our code's leaks on the GTK
        // backend are checked by the in-process GTK tests.
        (*options.environment)["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
    }
    options.stdin_mode = platform::Stdio::null_device;
    // Standard output is discarded; only standard error is kept, through the shell's redirect.
    options.stdout_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    // A failed spawn records a test failure and leaves child_ empty. Every method then behaves as
    // if there were no process: pid is -1, running is false, wait_exit gives nullopt and terminate
    // gives false.
    EXPECT_TRUE(child) << (child ? "" : child.error().message());
    if (child) child_.emplace(std::move(*child));
}

LaunchedProgram::~LaunchedProgram() {
    if (!child_) return;
    auto status = child_->try_wait();
    // The child is killed only when try_wait reports that it is still running; a finished child,
    // or a failed status check, is left alone.
    if (status && !*status) (void)child_->kill();
}

int LaunchedProgram::pid() const { return child_ ? child_->pid() : -1; }

bool LaunchedProgram::running() {
    if (!child_) return false;
    auto status = child_->try_wait();
    return status && !*status;
}

std::optional<int> LaunchedProgram::wait_exit(std::chrono::milliseconds timeout) {
    if (!child_) return std::nullopt;
    auto status = child_->wait_for(timeout);
    // nullopt means the wait failed or the timeout passed first.
    if (!status || !*status) return std::nullopt;
    return (*status)->code;
}

// Because of the exec, SIGTERM reaches the program itself rather than a shell. true means only
// that the signal was sent, not that the program has exited.
bool LaunchedProgram::terminate() { return child_ && ::kill(child_->pid(), SIGTERM) == 0; }

std::vector<nlohmann::json> LaunchedProgram::trace() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(home_ / "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        // The parse does not throw, so a last line the program is still writing is skipped rather
        // than aborting the read.
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_discarded()) lines.push_back(std::move(value));
    }
    return lines;
}

std::string LaunchedProgram::standard_error() const {
    std::ifstream in(home_ / "stderr.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<nlohmann::json> LaunchedProgram::actions(std::string_view action, std::string_view window) const {
    std::vector<nlohmann::json> found;
    for (auto& line : trace()) {
        if (line.value("action", "") != action) continue;
        // An empty window matches any window. A line that lacks a field reads as "", so it never
        // matches a non-empty filter.
        if (!window.empty() && line.value("window", "") != window) continue;
        found.push_back(std::move(line));
    }
    return found;
}

bool LaunchedProgram::wait_for_action(std::string_view action, std::string_view window,
                                      std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!actions(action, window).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline means a line written during the final 20 ms sleep still
    // counts.
    return !actions(action, window).empty();
}

}  // namespace orlavo::testing
