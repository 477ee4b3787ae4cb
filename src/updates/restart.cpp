/*
 * Holds at most one pending restart in a mutex-guarded slot. restart_application records $APPIMAGE
 * and this launch's arguments, then asks the application to exit. Later, run_pending_restart
 * empties the slot and replaces the process. A second request made before that run overwrites the
 * first one.
 */
#include "updates/restart.hpp"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/replace_process.hpp"
#include "updates/updates.hpp"

namespace orlavo::updates {

namespace {

struct PendingRestart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

std::mutex pending_mutex;
std::optional<PendingRestart> pending;

}  // namespace

void request_restart(std::filesystem::path program, std::vector<std::string> arguments) {
    std::lock_guard lock(pending_mutex);
    pending = PendingRestart{std::move(program), std::move(arguments)};
}

void run_pending_restart() {
    std::optional<PendingRestart> restart;
    {
        std::lock_guard lock(pending_mutex);
        // The exchange empties the slot under the lock, so a later call finds nothing; the process
        // replacement itself runs outside the lock.
        restart = std::exchange(pending, std::nullopt);
    }
    if (!restart) return;
    auto error = platform::replace_process(restart->program, restart->arguments);
    // This line is reached only when replace_process has returned, and its error is written
    // together with the program path.
    std::fputs(("[updater] restart: " + restart->program.string() + ": " + error.message() + "\n").c_str(), stderr);
    std::fflush(stderr);
}

framework::Result<void> restart_application(const framework::AppHandle& app) {
    auto updates = app.try_state<Updates>();
    auto environment = updates ? updates->environment() : platform::Environment::capture();
    auto appimage = environment.get_non_empty("APPIMAGE");
    if (!appimage) return std::unexpected(std::string("the application does not run from an AppImage"));
    const auto& args = app.args();
    // Keeps every argument except the first, e.g. ["app", "--x"] gives ["--x"]; an empty list
    // gives no arguments.
    std::vector<std::string> arguments(args.empty() ? args.begin() : args.begin() + 1, args.end());
    request_restart(std::filesystem::path(*appimage), std::move(arguments));
    app.exit(0);
    return {};
}

}  // namespace orlavo::updates
