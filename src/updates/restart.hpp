#pragma once
// The restart into the installed AppImage. The new instance may only start once this one has let go of its
// single-instance socket, or it would hand its launch over to the ending one: so the application is asked to
// exit, and the process image is replaced after the event loop and the plug-ins have finished.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace orlavo::updates {

// Remembers the program to run once the application has ended.
void request_restart(std::filesystem::path program, std::vector<std::string> arguments);

// Replaces the process with the requested program; returns when none was requested, or with the error
// written to standard error when it cannot be started.
void run_pending_restart();

// Requests a restart of $APPIMAGE with this launch's arguments and asks the application to exit.
framework::Result<void> restart_application(const framework::AppHandle& app);

}  // namespace orlavo::updates
