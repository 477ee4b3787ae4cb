/*
 * Runs the launch sequence on its own thread, reading the Shell and Runtime states through the
 * application handle and stopping at the first step that fails. The service start and the
 * session-key loading come through StartupCalls, so tests can substitute them; the other steps
 * call the real modules directly. The development-server watcher and the start-up watchdog each
 * run on a detached thread holding its own copy of the handle. A failure path returns at once
 * without undoing the steps before it.
 */
#include "backend/run_startup.hpp"

#include "auth/session_key.hpp"
#include "backend/dev_server_start.hpp"
#include "backend/interface_origin.hpp"
#include "backend/main_window.hpp"
#include "backend/port_probe.hpp"
#include "backend/runtime.hpp"
#include "backend/start_service.hpp"
#include "backend/startup_messages.hpp"
#include "backend/startup_watchdog.hpp"
#include "backend/watch_dev_server.hpp"
#include "framework/panic.hpp"
#include "main/splash_window.hpp"
#include "updates/updates.hpp"
#include "main/shell.hpp"
#include "main/startup_failure.hpp"
#include "main/ui_language.hpp"
#include "platform/files.hpp"
#include "windows/main_window.hpp"

namespace orlavo::backend {

namespace {

// The watcher and the watchdog hold their own handle and are not joined.
void start_detached(const char* name, void (*body)(framework::AppHandle), const framework::AppHandle& app) {
    // The lambda copies the handle, so the thread holds the application independently of this
    // caller's handle.
    auto thread = framework::spawn_thread(name, [body, app] { body(app); });
    // A thread that cannot be started goes to panic rather than to the start-up failure dialog.
    if (!thread) framework::panic(std::string("cannot start the ") + name + " thread: " + thread.error());
    thread->detach();
}

}  // namespace

StartupCalls StartupCalls::standard() { return StartupCalls{backend::start_service, auth::session_key}; }

void run_startup(framework::AppHandle app) { run_startup_with(std::move(app), StartupCalls::standard()); }

void run_startup_with(framework::AppHandle app, const StartupCalls& calls) {
    // An empty handle, or one lacking either state, ends the thread without any report.
    if (!app) return;
    auto shell = app.try_state<Shell>();
    auto runtime = app.try_state<Runtime>();
    if (!shell || !runtime) return;
    const bool english = main::ui_is_english(*shell);

    // The control port is probed first; when it is busy, the ws port is not probed at all.
    if (!is_port_free(shell->control_port) || !is_port_free(shell->ws_port)) {
        main::fail_startup(app, ports_busy_message(english), "ports");
        return;
    }

    // Only existence is checked: any failure of file_info counts as a missing interpreter.
    if (!platform::file_info(shell->python_exe)) {
        main::report_startup_failure(app, python_missing_title(english), python_missing_message(english), "python");
        return;
    }

    if (auto started = calls.start_service(app, std::nullopt); !started) {
        // A start that the application's exit cut short is no failure to report.
        if (!runtime->stopping.load()) main::fail_startup(app, started.error(), "backend");
        return;
    }

    if (shell->dev_server_port) {
        // Only development builds set dev_server_port, so release builds skip this block and the
        // watcher entirely.
        if (!start_dev_server(*shell, *runtime)) {
            main::report_startup_failure(app, dev_server_title(english),
                                         dev_server_message(english, interface_origin(*shell)), "vite");
            return;
        }
        start_detached("dev-server-watch", watch_dev_server, app);
    }

    preload_session_key(app, calls.session_key);

    {
        auto window = open_main_window(app, *shell);
        if (!window) {
            main::fail_startup(app, window.error(), "window");
            return;
        }
        window->on_window_event(windows::on_main_window_event);
        main::settle_splash(app);
        start_detached("startup-watchdog", startup_watchdog, app);
    }  // this thread's handle of the window goes here

    // The updater starts last, only after the window, its handler and the watchdog are in place,
    // and never after an earlier failure.
    updates::start_updater(app);
}

}  // namespace orlavo::backend
