#pragma once
// The application: its builder, the running application, and the handle that every module holds.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/async_runtime.hpp"
#include "framework/backend.hpp"
#include "framework/context.hpp"
#include "framework/invoke.hpp"
#include "framework/menu.hpp"
#include "framework/permissions.hpp"
#include "framework/plugin.hpp"
#include "framework/state_registry.hpp"
#include "framework/tray.hpp"
#include "framework/types.hpp"
#include "framework/window.hpp"

namespace orlavo::framework {

struct RunEvent {
    enum class Kind {
        ready,           // after the setup hook, on the loop, before anything else the loop runs
        exit_requested,  // exit() was asked for (once)
        exit,            // the last event: the loop ends after its handler returns
    };
    Kind kind = Kind::ready;
    int exit_code = 0;  // exit_requested and exit
};

using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;
using SetupHook = std::function<Result<void>(AppHandle&)>;
using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;

// A cheap, copyable reference to the application, usable from any thread.
class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    // ---- managed state: one value per type; a second registration is ignored and its value dropped
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return states().manage<T>(std::move(value));
    }
    template <class T>
    bool manage(T value) const {
        return states().manage<T>(std::move(value));
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        return states().try_get<T>();
    }
    template <class T>
    Result<std::shared_ptr<T>> state() const {
        return states().get<T>();
    }
    StateRegistry& states() const;

    // ---- plug-ins, configuration, launch
    template <class P>
    std::shared_ptr<P> plugin() const {
        for (const auto& candidate : plugins()) {
            if (auto typed = std::dynamic_pointer_cast<P>(candidate)) return typed;
        }
        return nullptr;
    }
    const std::vector<std::shared_ptr<Plugin>>& plugins() const;
    const Context& config() const;
    const std::vector<std::string>& args() const;  // the command line, program name first
    const std::filesystem::path& cwd() const;

    // ---- windows and monitors
    WindowBuilder window_builder(std::string label, std::string url) const;
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;
    std::optional<Monitor> primary_monitor() const;
    std::vector<Monitor> monitors() const;

    // ---- events to pages (from any thread; delivered in order by the loop)
    Result<void> emit(std::string_view event, const Json& payload) const;  // every window
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) const;

    // ---- menus and tray
    Result<void> set_menu(std::optional<Menu> menu) const;  // the application-wide menu
    Result<TrayIcon> build_tray(TrayIconOptions options, TrayMenuHandler on_menu_event) const;
    std::optional<TrayIcon> tray_by_id(std::string_view id) const;

    // ---- the event loop
    bool on_main_thread() const;
    // Queues the closure for the loop; an error when the loop has ended.
    Result<void> run_on_main_thread(std::function<void()> closure) const;
    // Runs the closure on the loop and waits for it: in place on the loop thread; else at most `timeout`
    // (an error then, although the closure may still run later) or until the loop ends without it.
    Result<void> run_on_main_thread_sync(std::function<void()> closure,
                                         std::chrono::milliseconds timeout = kWindowCallTimeout) const;
    // Asks the application to exit with the code: the exit event runs on the loop, then the loop ends.
    // Later calls are ignored.
    void exit(int code) const;

    // ---- commands and tasks
    RuntimeAuthority& authority() const;
    AsyncRuntime& async_runtime() const;
    // The same runtime for holders that may outlive the application: it expires with the application.
    std::weak_ptr<AsyncRuntime> async_runtime_ref() const;

    const std::shared_ptr<detail::AppCore>& core() const { return core_; }
    explicit operator bool() const { return core_ != nullptr; }

private:
    std::shared_ptr<detail::AppCore> core_;
};

class App {
public:
    explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
    App(App&&) noexcept = default;
    App& operator=(App&&) noexcept = default;
    ~App();

    AppHandle handle() const { return AppHandle(core_); }
    // Runs the event loop on the calling thread: the setup hook (an error panics), the ready event, every
    // queued closure, and at exit the exit events. Afterwards the plug-ins are told, the async runtime is
    // drained (bounded) and the application lets go of its states and windows. Returns the exit code.
    int run(RunEventHandler handler = {});

private:
    std::shared_ptr<detail::AppCore> core_;
};

struct LaunchInfo {
    std::vector<std::string> args;  // program name first
    std::filesystem::path cwd;
    static LaunchInfo from_process(int argc, char** argv);
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    Builder& plugin(std::shared_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(T value) {
        pending_states().manage<T>(std::move(value));
        return *this;
    }
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        pending_states().manage<T>(std::move(value));
        return *this;
    }
    Builder& invoke_handler(InvokeHandler handler);
    Builder& on_menu_event(MenuEventHandler handler);
    Builder& setup(SetupHook hook);
    // The backend to run on; by default the one choose_backend() picks.
    Builder& backend(std::shared_ptr<Backend> backend);
    Builder& launch(LaunchInfo launch);
    Builder& runtime_options(RuntimeOptions options);
    // SIGINT and SIGTERM ask the application to exit with code 0 (on by default).
    Builder& handle_termination_signals(bool on);
    // How long run() waits for tasks at the end.
    Builder& shutdown_budget(std::chrono::milliseconds budget);

    // Makes the application and initialises the plug-ins in registration order; the first plug-in error
    // is the result (a single-instance hand-over ends the process before that).
    Result<App> build(Context context);

private:
    StateRegistry& pending_states();
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

}  // namespace orlavo::framework
