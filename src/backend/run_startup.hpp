#pragma once
// The start-up thread: brings the application up after the splash window, in a fixed order, and reports
// the first failure to the user.

#include <functional>
#include <optional>
#include <string>

#include "backend/session_key_preload.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

// The calls into the service start and the session store that the thread makes; tests replace them.
struct StartupCalls {
    std::function<framework::Result<void>(const framework::AppHandle&, std::optional<std::string>)> start_service;
    SessionKeyLoader session_key;

    // The real ones.
    static StartupCalls standard();
};

// Thread body, in order (a failure's area in brackets): both service ports free ("ports"), the interpreter
// present ("python"), the service started without an account ("backend"), with a development-server port
// that server running and answering and its watcher started ("vite"), the saved session's key loaded, the
// hidden main window built ("window"); then its event handler registered, the start-up watchdog started,
// and the updater started. The first failure is reported through the start-up failure dialog and ends the
// thread (a service start that failed because the application is stopping is not reported); whatever was
// started stays until the shutdown.
void run_startup(framework::AppHandle app);
// The same with other calls into the service start and the session store.
void run_startup_with(framework::AppHandle app, const StartupCalls& calls);

}  // namespace orlavo::backend
