/*
 * Builds the tray icon and handles its menu clicks on the event-loop thread. Quick actions (show
 * the window, toggle the overlay, quit) run inline. Starting and finishing a meeting go to
 * detached worker threads. The autostart switch marks the menu dirty and asks for an asynchronous
 * rebuild so that the check mark follows.
 */
#include "tray/tray_icon.hpp"

#include "framework/plugins/autostart.hpp"
#include "tray/images.hpp"
#include "tray/meeting_threads.hpp"
#include "tray/texts.hpp"
#include "tray/threads.hpp"
#include "tray/tray.hpp"
#include "tray/usage.hpp"
#include "windows/main_window.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::tray {

namespace {

void switch_autostart(const framework::AppHandle& app) {
    if (auto autostart = app.plugin<framework::AutostartPlugin>()) {
        auto enabled = autostart->is_enabled();
        const bool on = enabled && *enabled;
        auto switched = on ? autostart->disable() : autostart->enable();
        // Only a switch that succeeded is recorded; when autostart was on, disable runs and
        // "autostart_off" is logged.
        if (switched) record_action(app, {{"action", on ? "autostart_off" : "autostart_on"}});
    }
    // dirty forces the next rebuild even if the key read back is unchanged, for example when the
    // switch did not succeed.
    if (auto tray = app.try_state<Tray>()) tray->dirty.store(true);
    refresh_async(app);
}

}  // namespace

framework::Result<void> create_tray_icon(const framework::AppHandle& app) {
    framework::TrayIconOptions options;
    options.id = std::string(kTrayId);
    options.icon = idle_image();
    options.tooltip = std::string(kTooltip);
    options.menu_on_left_click = true;
    auto built = app.build_tray(std::move(options), on_menu_event);
    if (!built) return std::unexpected(built.error());
    return {};
}

void on_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event) {
    const std::string& id = event.id;
    if (id == kOpenId) {
        windows::show_main_window(app);
        record_action(app, {{"action", "open"}});
    } else if (id == kOverlayId) {
        windows::toggle_overlay_window(app);
        record_action(app, {{"action", "overlay"}});
    } else if (id == kStartId) {
        auto tray = app.try_state<Tray>();
        // exchange(true) both tests and sets starting, so a second click while a start runs is
        // ignored. start_meeting_thread clears the flag; if the thread could not start, the flag
        // is cleared here instead, so the item does not stay on "Starting…".
        if (!tray || tray->starting.exchange(true)) return;
        if (!start_thread("tray-start", [app] { start_meeting_thread(app); })) tray->starting.store(false);
    } else if (id == kStopId) {
        (void)start_thread("tray-finish", [app] { finish_meeting_thread(app); });
    } else if (id == kAutostartId) {
        switch_autostart(app);
    } else if (id == kQuitId) {
        app.exit(0);
    }
}

}  // namespace orlavo::tray
