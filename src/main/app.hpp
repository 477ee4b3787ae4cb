#pragma once
// The process entry: plug-ins, the three launch-wide states, the handlers, the generated configuration, the
// application and its event loop.

#include <cstddef>
#include <memory>

#include "framework/app.hpp"
#include "framework/backend_select.hpp"
#include "main/setup.hpp"

namespace orlavo::main {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What the entry takes from the outside world; tests replace any of it.
struct LaunchOptions {
    framework::LaunchInfo launch;
    std::shared_ptr<framework::Backend> backend;  // null: the framework's choice
    framework::EnvironmentLookup plugin_env;      // the single-instance and autostart plug-ins'; empty: the process's
    bool handle_termination_signals = true;
    SetupOptions setup;
};

// Builds and returns the generated configuration (the body of the configuration thread).
framework::Context context_thread();

// Runs context_thread on a thread with an 8 MiB stack and waits for it; a thread that cannot start or
// fails ends the process with a panic.
framework::Context build_context();

// The builder with the plug-ins in order (single instance, start at log-in with "--autostart", message
// dialogs, opener, updater), the states backend::Runtime, clip::Clip and oauth::OAuth, and the menu-event
// handler, command handler and setup hook.
framework::Builder make_builder(LaunchOptions options);

// The whole entry: builds the application (a build error panics) and runs its event loop with
// on_run_event. Returns the loop's exit code.
int run(LaunchOptions options);
int run(int argc, char** argv);

}  // namespace orlavo::main
