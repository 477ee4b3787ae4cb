/*
 * Implements the application handle, the running application, launch capture and the builder, all
 * sharing one detail::AppCore. AppHandle passes nearly every call to the core. Calls that need the
 * backend, such as monitors and the menu, are sent to the event loop through on_loop, and a failed
 * monitor query is turned into an empty value. The builder collects settings into a pending core,
 * and build() uses it up exactly once. build() installs the terminate reporter, creates the
 * authority, runs each plug-in's before_backend step, picks and attaches a backend, creates the
 * async runtime and then runs each initialize step. Any failure abandons the core, which runs the
 * same finishing steps as the end of the loop.
 */
#include "framework/app.hpp"

#include <system_error>

#include "framework/app_core.hpp"
#include "framework/backend_select.hpp"
#include "framework/panic.hpp"

namespace orlavo::framework {

// ---- AppHandle -----------------------------------------------------------------------------------

StateRegistry& AppHandle::states() const { return core_->states; }
const std::vector<std::shared_ptr<Plugin>>& AppHandle::plugins() const { return core_->plugins; }
const Context& AppHandle::config() const { return core_->context; }
const std::vector<std::string>& AppHandle::args() const { return core_->launch.args; }
const std::filesystem::path& AppHandle::cwd() const { return core_->launch.cwd; }

WindowBuilder AppHandle::window_builder(std::string label, std::string url) const {
    return WindowBuilder(*this, std::move(label), std::move(url));
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
    if (auto record = core_->find_window(label)) return Window(core_, record);
    return std::nullopt;
}

std::vector<Window> AppHandle::windows() const {
    std::vector<Window> out;
    for (auto& record : core_->live_windows()) out.emplace_back(core_, record);
    return out;
}

std::optional<Monitor> AppHandle::primary_monitor() const {
    // The closure captures its own shared pointer, so the core stays alive for as long as the
    // closure exists.
    auto core = core_;
    auto result = core_->on_loop<std::optional<Monitor>>(
        [core]() -> Result<std::optional<Monitor>> { return core->backend->primary_monitor(); });
    // A failed or timed-out loop call gives no monitor, so callers cannot tell failure apart from
    // having no primary monitor.
    return result ? *result : std::nullopt;
}

std::vector<Monitor> AppHandle::monitors() const {
    auto core = core_;
    auto result =
        core_->on_loop<std::vector<Monitor>>([core]() -> Result<std::vector<Monitor>> { return core->backend->monitors(); });
    // As above, a failure gives an empty list rather than an error.
    return result ? *result : std::vector<Monitor>{};
}

Result<void> AppHandle::emit(std::string_view event, const Json& payload) const {
    // A missing target means every live window. The result only reports an invalid event name or a
    // loop that has ended.
    return core_->emit(std::nullopt, std::string(event), payload);
}

Result<void> AppHandle::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
    // The label is looked up only when delivery runs, so a window that is missing at that point
    // just receives nothing and no error is returned.
    return core_->emit(std::string(label), std::string(event), payload);
}

Result<void> AppHandle::set_menu(std::optional<Menu> menu) const {
    auto core = core_;
    return core_->on_loop<void>([core, menu = std::move(menu)] { return core->backend->set_app_menu(menu); });
}

Result<TrayIcon> AppHandle::build_tray(TrayIconOptions options, TrayMenuHandler on_menu_event) const {
    return core_->build_tray(std::move(options), std::move(on_menu_event));
}

std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view id) const { return core_->tray_by_id(id); }

bool AppHandle::on_main_thread() const { return core_->on_loop_thread(); }

Result<void> AppHandle::run_on_main_thread(std::function<void()> closure) const {
    return core_->post(std::move(closure));
}

Result<void> AppHandle::run_on_main_thread_sync(std::function<void()> closure,
                                                std::chrono::milliseconds timeout) const {
    return core_->run_sync(std::move(closure), timeout);
}

// Only the first call has an effect: it stores the code and posts finish_exit to the loop.
void AppHandle::exit(int code) const { core_->request_exit(code); }

RuntimeAuthority& AppHandle::authority() const { return *core_->authority; }
AsyncRuntime& AppHandle::async_runtime() const { return *core_->runtime; }
// Built from the core's shared runtime pointer, so it stays valid only while some shared owner of
// that runtime remains.
std::weak_ptr<AsyncRuntime> AppHandle::async_runtime_ref() const { return core_->runtime; }

// ---- App ----------------------------------------------------------------------------------------

App::~App() {
    // A moved-from App has a null core. Abandoning does nothing after run() has finished, because
    // the finishing steps happen once.
    if (core_) core_->abandon();
}

int App::run(RunEventHandler handler) { return core_->run(std::move(handler)); }

// ---- LaunchInfo ----------------------------------------------------------------------------------

LaunchInfo LaunchInfo::from_process(int argc, char** argv) {
    LaunchInfo launch;
    // Null argv entries become empty strings, so args always has argc entries.
    for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    std::error_code error;
    // The error_code overload leaves cwd empty when the working directory cannot be read, instead
    // of throwing.
    launch.cwd = std::filesystem::current_path(error);
    return launch;
}

// ---- Builder -------------------------------------------------------------------------------------

namespace {

// Runs one step of every plug-in in registration order; the first failure (or panic) abandons the
// application and is returned.
Result<void> for_each_plugin(detail::AppCore& core, AppHandle& handle, Result<void> (Plugin::*step)(AppHandle&)) {
    for (const auto& plugin : core.plugins) {
        Result<void> done;
        // run_guarded returns false when the step panicked; the member pointer picks
        // before_backend or initialize.
        bool completed = run_guarded("plug-in " + std::string(plugin->name()), [&] { done = ((*plugin).*step)(handle); });
        // A panic becomes an error that names the plug-in, so the caller sees a failure and not an
        // unset result.
        if (!completed) done = std::unexpected("plug-in " + std::string(plugin->name()) + " panicked");
        if (!done) {
            // Abandoning calls on_exit on every registered plug-in in reverse order, including
            // those whose step never ran.
            core.abandon();
            return done;
        }
    }
    return {};
}

}  // namespace

struct Builder::Pending {
    // The core exists from construction, so values managed through the builder land directly in
    // its state registry.
    std::shared_ptr<detail::AppCore> core = std::make_shared<detail::AppCore>();
};

Builder::Builder() : pending_(std::make_unique<Pending>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

StateRegistry& Builder::pending_states() { return pending_->core->states; }

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
    // Null plug-ins are dropped. The order of calls here is the order in which each plug-in step
    // runs.
    if (plugin) pending_->core->plugins.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    // Each setter replaces the earlier value, so only the last handler given is kept.
    pending_->core->invoke_handler = std::move(handler);
    return *this;
}
Builder& Builder::on_menu_event(MenuEventHandler handler) {
    pending_->core->menu_handler = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    pending_->core->setup_hook = std::move(hook);
    return *this;
}
Builder& Builder::backend(std::shared_ptr<Backend> backend) {
    pending_->core->backend = std::move(backend);
    return *this;
}
Builder& Builder::launch(LaunchInfo launch) {
    pending_->core->launch = std::move(launch);
    return *this;
}
Builder& Builder::runtime_options(RuntimeOptions options) {
    pending_->core->runtime_options = options;
    return *this;
}
Builder& Builder::handle_termination_signals(bool on) {
    pending_->core->handle_signals = on;
    return *this;
}
Builder& Builder::shutdown_budget(std::chrono::milliseconds budget) {
    pending_->core->shutdown_budget = budget;
    return *this;
}

Result<App> Builder::build(Context context) {
    // pending_ is null after a first build() and in a moved-from builder.
    if (!pending_) return std::unexpected(std::string("the builder was already used"));
    // Installed before any plug-in code runs.
    install_terminate_reporter();
    auto core = std::move(pending_->core);
    // Releasing the pending part makes every later build() fail.
    pending_.reset();
    core->context = std::move(context);
    // Created after the context is stored, from its permissions, so plug-ins already find the
    // authority in before_backend.
    core->authority = std::make_unique<RuntimeAuthority>(core->context.permissions);
    AppHandle handle(core);
    // A second launch hands over in this step, before a backend opens the display, so that a launch whose
    // display is broken or absent still reaches the running instance.
    if (auto prepared = for_each_plugin(*core, handle, &Plugin::before_backend); !prepared) {
        return std::unexpected(prepared.error());
    }
    if (!core->backend) {
        // Only when no backend was given through backend(); the environment picks it.
        auto made = make_backend(choose_backend(environment_lookup()));
        if (!made) {
            // Plug-ins that already ran before_backend still get on_exit through abandon.
            core->abandon();
            return std::unexpected(made.error());
        }
        core->backend = std::move(*made);
    }
    // Attached before the runtime exists and before initialize, so initialising plug-ins can
    // already reach the backend.
    core->backend->attach(*core);
    core->runtime = std::make_shared<AsyncRuntime>(core->runtime_options);
    if (auto initialised = for_each_plugin(*core, handle, &Plugin::initialize); !initialised) {
        return std::unexpected(initialised.error());
    }
    // The App now owns the core; if it is destroyed without run(), its destructor abandons the
    // core.
    return App(std::move(core));
}

}  // namespace orlavo::framework
