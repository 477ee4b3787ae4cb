/*
 * Runs the application as main builds it, on a headless backend, for tests. The constructor
 * prepares the runtime and resource folders. start() builds the app from an environment and launch
 * options that point into the temporary folder, runs its event loop on a separate thread, and
 * waits until setup has handed control to the backend. The loop thread reports back only through
 * shared atomics, which wait_exit() and the destructor poll before joining. Thread bodies that
 * setup starts record themselves in a shared ThreadLog.
 */
#include "main/support/main_app.hpp"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "main/generated_context.hpp"
#include "main/run_events.hpp"

namespace orlavo::main::testing {

// The hook is taken in order to read it, then set again at once so the test keeps running under
// it. The destructor puts that same hook back over whatever setup chained onto it.
PanicHookGuard::PanicHookGuard() : saved_(framework::take_panic_hook()) { framework::set_panic_hook(saved_); }
PanicHookGuard::~PanicHookGuard() { framework::set_panic_hook(saved_); }

void ThreadLog::add(const std::string& name, const std::string& note) {
    std::lock_guard lock(mutex);
    started.push_back(name);
    notes.push_back(note);
}

std::vector<std::string> ThreadLog::names() {
    std::lock_guard lock(mutex);
    return started;
}

MainApp::MainApp(MainAppOptions options) : options_(std::move(options)) {
    std::filesystem::create_directories(runtime_dir());
    std::filesystem::create_directories(resource_dir());
}

MainApp::~MainApp() {
    // There is nothing to stop when start() never launched the loop or wait_exit() already joined
    // it.
    if (!loop_.joinable()) return;
    if (handle_) handle_.exit(0);
    if (!wait_exit(std::chrono::seconds(10))) {
        ADD_FAILURE() << "the event loop did not end";
        // Detaching avoids the std::terminate that destroying a still-joinable std::thread would
        // cause. The lambda holds its own shared atomics, so it outlives this object.
        loop_.detach();
    }
}

std::map<std::string, std::string> MainApp::environment() const {
    std::map<std::string, std::string> environment;
    if (options_.config_home) {
        environment["XDG_CONFIG_HOME"] = config_home().string();
        environment["HOME"] = (root() / "home").string();
    }
    environment["XDG_RUNTIME_DIR"] = runtime_dir().string();
    // Extra variables are applied last, so they override the three defaults.
    for (const auto& [name, value] : options_.extra_env) environment[name] = value;
    return environment;
}

framework::Context MainApp::context() const {
    auto context = generated_context();
    if (options_.identifier) context.identifier = *options_.identifier;
    return context;
}

bool MainApp::start() {
    framework::headless::HeadlessOptions headless;
    headless.monitors = options_.monitors;
    headless.dialogs_to_stderr = false;
    backend_ = std::make_shared<framework::headless::HeadlessBackend>(std::move(headless));
    if (options_.window_failure) backend_->fail_window_creation(options_.window_failure);

    auto variables = environment();
    LaunchOptions launch;
    launch.launch.args = options_.args;
    launch.launch.cwd = root();
    launch.backend = backend_;
    launch.handle_termination_signals = false;
    launch.plugin_env = [variables](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        // For plugins, an empty value counts the same as an unset one.
        if (found == variables.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    launch.setup.environment = platform::Environment(platform::Environment::Map(variables.begin(), variables.end()));
    launch.setup.resource_dir = resource_dir();
    if (options_.create_tray_icon) launch.setup.create_tray_icon = options_.create_tray_icon;
    launch.setup.telemetry.client = options_.telemetry_client;
    // The callbacks copy the shared log pointer rather than capturing this, so the log stays alive
    // for any thread that calls them.
    auto threads = threads_;
    launch.setup.tray_status_loop = [threads](framework::AppHandle app) {
        threads->add("tray-status", app.on_main_thread() ? "loop thread" : "own thread");
    };
    launch.setup.startup_thread = [threads](framework::AppHandle app) {
        threads->add("startup", app.get_window("splash") ? "splash open" : "no splash");
    };

    auto built = make_builder(std::move(launch)).build(context());
    if (!built) {
        ADD_FAILURE() << "build failed: " << built.error();
        return false;
    }
    app_.emplace(std::move(*built));
    handle_ = app_->handle();
    // done_ and exit_code_ are captured as shared pointers, so the thread never touches a MainApp
    // member directly. The exit code stays at -1 until run returns.
    loop_ = std::thread([app = &*app_, done = done_, code = exit_code_] {
        code->store(app->run(on_run_event));
        done->store(true);
    });
    // Setup runs first on the loop; once the backend runs tasks, it has finished.
    if (!framework::headless::HeadlessBackend::wait_until([this] { return backend_->loop_running() || done_->load(); })) {
        ADD_FAILURE() << "the event loop did not start";
        return false;
    }
    // start() succeeds only if one sync round with the backend returns a value.
    return backend_->sync().has_value();
}

std::optional<int> MainApp::wait_exit(std::chrono::milliseconds timeout) {
    // Without a joinable loop, the stored code is returned at once, which is -1 if the loop never
    // ran.
    if (!loop_.joinable()) return exit_code_->load();
    if (!framework::headless::HeadlessBackend::wait_until([this] { return done_->load(); }, timeout)) return std::nullopt;
    loop_.join();
    return exit_code_->load();
}

}  // namespace orlavo::main::testing
