#include "main/run_events.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "auth/store.hpp"
#include "backend/shutdown.hpp"
#include "framework/plugins/updater.hpp"
#include "oauth/finish_attempt.hpp"
#include "telemetry/telemetry.hpp"
#include "updates/updates.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::main {

namespace {

std::optional<updates::HeldDownload> take_held_update(const framework::AppHandle& app) {
    auto state = app.try_state<updates::Updates>();
    if (!state) return std::nullopt;
    std::lock_guard lock(state->download_mutex);
    return std::exchange(state->download, std::nullopt);
}

}  // namespace

void on_run_event(const framework::AppHandle& app, const framework::RunEvent& event) {
    if (event.kind != framework::RunEvent::Kind::exit) return;
    oauth::finish_attempt(app);
    backend::shutdown(app);
    // A key request still waiting for the keyring is given up unanswered; its thread is joined (bounded).
    if (auto store = app.try_state<auth::Store>()) store->key_lane.shutdown();
    // The callback server sees the ended attempt within one poll, or one read of a connection.
    (void)oauth::wait_for_servers(app, std::chrono::seconds(1));

    auto service = app.try_state<telemetry::Telemetry>();
    if (auto held = take_held_update(app)) {
        if (auto installed = updates::install_held(app, *held); !installed) {
            std::fputs(("[updater] " + installed.error() + "\n").c_str(), stderr);
            std::fflush(stderr);
            updates::track_step(app, "install", "failed");
        } else {
            updates::track_step(app, "install", "success");
        }
        held.reset();
        if (service) telemetry::flush(*service);
    }
    // Whatever is still queued or in flight is cancelled, and the send threads are joined (bounded).
    if (service) telemetry::shutdown(*service);
}

void on_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event) {
    if (event.id == kOverlayToggleItem) windows::toggle_overlay_window(app);
}

}  // namespace orlavo::main
