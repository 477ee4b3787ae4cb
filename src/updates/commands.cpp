/*
 * Four handlers for the main window's update commands. Each first asks the origin guard for the
 * main-window scope and passes its refusal text back. Reading and checking only look at the shared
 * Updates state or start the background flow. Restarting takes the held download out under
 * download_mutex and installs it through the updater plug-in; on success it shuts the backend
 * down, flushes telemetry and asks the updater to restart. Opening the download page builds a URL
 * from the offered version and hands it to the opener plug-in.
 */
#include "updates/commands.hpp"

#include <cstdio>

#include "backend/shutdown.hpp"
#include "framework/plugins/opener.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"
#include "updates/updates.hpp"

namespace orlavo::updates {

namespace {

// Base of the manual download URL; updates_download appends an optional "staging/" segment and
// then the file name.
constexpr std::string_view kDownloadBase = "https://downloads.orlavo.app/desktop/";

framework::Result<std::shared_ptr<Updates>> state_of(const framework::AppHandle& app) { return app.state<Updates>(); }

void flush_telemetry(const framework::AppHandle& app) {
    if (auto service = app.try_state<telemetry::Telemetry>()) telemetry::flush(*service);
}

}  // namespace

framework::Result<framework::OrderedJson> updates_get(const main::OriginGuard& check_origin,
                                                      const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto updates = state_of(app);
    if (!updates) return std::unexpected(updates.error());
    return info_json(snapshot(**updates));
}

framework::Result<void> updates_check(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    start_check(app);
    return {};
}

framework::Result<void> updates_restart(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto updates = state_of(app);
    if (!updates) return std::unexpected(updates.error());
    // Only the ready state holds a finished download, so in any other state the command answers
    // null and does nothing.
    if (snapshot(**updates).state != kReady) return {};
    // The download is moved out under its mutex, leaving the state empty, so a second restart call
    // finds nothing and returns at once.
    std::optional<HeldDownload> held;
    {
        std::lock_guard lock((*updates)->download_mutex);
        held = std::exchange((*updates)->download, std::nullopt);
    }
    // Another caller may have taken the download between the snapshot and the lock.
    if (!held) return {};

    // The new AppImage is put in place while the service still runs: a failed install then leaves the
    // application as it was, and the page, still served, hears of it.
    if (auto installed = install_held(app, *held); !installed) {
        std::fputs(("[updater] " + installed.error() + "\n").c_str(), stderr);
        std::fflush(stderr);
        track_step(app, "install", "failed");
        flush_telemetry(app);
        // The download was already taken out of the state, so once the state reads failed, a new
        // check starts over with a fresh download.
        set_install_failed(app);
        return {};
    }
    held.reset();
    track_step(app, "install", "success");
    // The install success step is tracked before shutdown and flushed after it, before the restart
    // replaces this process.
    backend::shutdown(app);
    flush_telemetry(app);
    auto plugin = app.plugin<framework::UpdaterPlugin>();
    auto updater = plugin ? plugin->updater() : nullptr;
    // The new AppImage is already in place here; without an updater no restart happens and the
    // caller gets the error text.
    if (!updater) return std::unexpected(std::string("the updater is not available"));
    return updater->restart();
}

framework::Result<void> updates_download(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto updates = state_of(app);
    if (!updates) return std::unexpected(updates.error());
    auto info = snapshot(**updates);
    // Only the manual state with an offered version can build a file name.
    if (info.state != kManual || !info.next) return {};
    auto shell = app.try_state<Shell>();
    std::string url(kDownloadBase);
    // A staging shell downloads from the staging folder. For example, version 2.1.0 gives the
    // base, then "staging/", then the file name carrying 2.1.0.
    if (shell && shell->staging) url += "staging/";
    url += "Orlavo-" + *info.next + "-linux-x86_64.AppImage";
    auto opener = app.plugin<framework::OpenerPlugin>();
    if (!opener) return std::unexpected(std::string("the opener is not available"));
    if (auto opened = opener->open_url(url); !opened) return std::unexpected(opened.error());
    track_step(app, "manual", "opened");
    return {};
}

}  // namespace orlavo::updates
