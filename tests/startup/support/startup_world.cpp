/*
 * Builds a throwaway world for the start-up tests: a temporary folder with resources, a bin folder
 * and a data folder, a Shell on unused loopback ports, a Runtime on the world's clock whose PATH
 * is only the bin folder, an auth store, telemetry, and a headless app that manages all four
 * beside the dialog plugin. Tests run start-up through app(), optionally with calls(), whose
 * service start and session-key load only count and answer. dialogs() waits for recorded dialogs,
 * and the destructor stops any children before the app goes. The free helpers spawn /bin/sh
 * children and read /proc to tell whether a process has ended.
 */
#include "startup/support/startup_world.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "backend/shutdown.hpp"
#include "framework/plugins/dialog.hpp"
#include "support/unused_port.hpp"

namespace orlavo::startup::testing {

namespace {

// Creates missing parent folders and sets the permissions to owner read, write and execute only,
// replacing any others.
void write_executable(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Debian's own interpreter rather than a version manager's shim, which starts several times slower.
std::filesystem::path python3() {
    // Picks the first of these two that exists; with neither, building a world that needs it
    // throws.
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (std::filesystem::exists(candidate)) return candidate;
    }
    throw std::runtime_error("python3 not found");
}

}  // namespace

std::filesystem::path script(std::string_view name) {
    return std::filesystem::path(ORLAVO_SOURCE_DIR) / "tests" / "startup" / "scripts" / name;
}

platform::ChildProcess shell_child(const std::string& command, bool pipe_stdin) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", command};
    // Standard input is a pipe only when asked for, so the caller can take it and close it to tell
    // the child to stop; otherwise the child reads from the null device.
    options.stdin_mode = pipe_stdin ? platform::Stdio::pipe : platform::Stdio::null_device;
    // A stray grandchild holding the test's output open would keep the test runner waiting.
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("cannot start /bin/sh: " + child.error().message());
    return std::move(*child);
}

bool process_listed(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

bool process_ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state letter follows the last ") ", which skips a command name that may itself hold
    // brackets or spaces. An unreadable stat file gives empty text and counts as ended, as does
    // state Z.
    auto state = text.rfind(") ");
    return state == std::string::npos || text[state + 2] == 'Z';
}

std::vector<int> processes_working_in(const std::filesystem::path& folder) {
    std::vector<int> found;
    const auto target = std::filesystem::canonical(folder);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        // An unreadable cwd link yields an empty path and is skipped; the target is made canonical
        // so a folder reached through a symlink still matches.
        if (std::filesystem::read_symlink(entry.path() / "cwd", unreadable) != target) continue;
        // Zombies are left out, so a child that ended but is not yet reaped is not reported.
        if (!process_ended(std::stoi(name))) found.push_back(std::stoi(name));
    }
    return found;
}

StartupWorld::StartupWorld(WorldOptions options) : clock_(new_clock()) {
    const auto resources = temp_.path() / "resources";
    std::filesystem::create_directories(resources / "backend" / "web");
    std::filesystem::create_directories(bin_dir());
    // An optional script is installed as node in the bin folder, the only PATH entry the runtime
    // sees.
    if (options.node) {
        std::filesystem::copy_file(script(*options.node), bin_dir() / "node");
        std::filesystem::permissions(bin_dir() / "node", std::filesystem::perms::owner_all);
    }

    shell_ = std::make_shared<Shell>();
    shell_->backend_dir = resources / "backend";
    shell_->python_exe = resources / "python" / "bin" / "python3";
    shell_->data_dir = temp_.path() / "config" / "Orlavo";
    shell_->service_data_dir = shell_->data_dir;
    shell_->control_port = orlavo::testing::unused_loopback_port();
    shell_->ws_port = orlavo::testing::unused_loopback_port();
    shell_->oauth_port = 0;
    if (options.dev_server) shell_->dev_server_port = orlavo::testing::unused_loopback_port();
    shell_->instance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";
    shell_->app_version = "0.3.3";
    shell_->language = options.language;
    std::filesystem::create_directories(shell_->data_dir);
    // The stand_in_service option links a system python3 and copies server.py in; otherwise
    // interpreter writes a script that exits 1 at once, and with neither the python path stays
    // missing.
    if (options.stand_in_service) {
        std::filesystem::create_directories(shell_->python_exe.parent_path());
        std::filesystem::create_symlink(python3(), shell_->python_exe);
        std::filesystem::copy_file(std::filesystem::path(ORLAVO_SOURCE_DIR) / "tools/stand-in-service/server.py",
                                   shell_->backend_dir / "server.py");
    } else if (options.interpreter) {
        write_executable(shell_->python_exe, "#!/bin/sh\nexit 1\n");
    }

    runtime_ = std::make_shared<backend::Runtime>();
    runtime_->clock = &clock_;
    // Only the stand-ins: a real "node" elsewhere on this machine must not be found.
    platform::Environment snapshot{{"PATH", bin_dir().string()}};
    runtime_->environment = [snapshot] { return snapshot; };

    store_ = std::make_shared<auth::Store>(shell_->data_dir, "Orlavo");
    telemetry::LoadOptions quiet;
    quiet.environment = platform::Environment{};
    telemetry_ = telemetry::Telemetry::load(shell_->data_dir, shell_->backend_dir, "0.3.3", false, quiet);

    framework::headless::HeadlessOptions headless;
    headless.dialogs_to_stderr = false;
    app_.emplace(
        [this](framework::Builder& builder) {
            builder.plugin(std::make_shared<framework::DialogPlugin>());
            builder.manage(shell_).manage(runtime_).manage(store_).manage(telemetry_);
        },
        std::move(headless));
    if (options.window_failure) backend().fail_window_creation(options.window_failure);
}

StartupWorld::~StartupWorld() {
    // Children are stopped while the app and the clock the runtime points to still exist; after a
    // test's own shutdown this call finds nothing left to do.
    backend::shutdown(*runtime_);
    app_.reset();
}

backend::StartupCalls StartupWorld::calls() {
    auto calls = backend::StartupCalls::standard();
    calls.start_service = [this](const framework::AppHandle&, std::optional<std::string> account) {
        EXPECT_FALSE(account.has_value());
        ++service_starts;
        return framework::Result<void>{};
    };
    calls.session_key = [this](auth::Store&, bool create) {
        ++key_loads;
        key_load_create = create;
        // Returns whatever key_answer holds at call time, so a test sets it before running
        // start-up.
        return key_answer;
    };
    return calls;
}

std::vector<framework::headless::DialogRecord> StartupWorld::dialogs(std::size_t count) {
    // Waits for at least count dialogs, then syncs and returns all recorded ones, which may be
    // more; a count of zero does not wait.
    framework::headless::HeadlessBackend::wait_until([&] { return backend().dialogs().size() >= count; });
    (void)backend().sync();
    return backend().dialogs();
}

}  // namespace orlavo::startup::testing
