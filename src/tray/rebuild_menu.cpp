/*
 * Rebuilds the tray menu from the shared Tray state. It snapshots the meeting status and derives a
 * MenuKey with the overlay, starting, autostart and language flags. The native menu is replaced
 * only when the key differs from the stored one or dirty asked for it. The icon picture is swapped
 * only when the in-meeting state flips, and the key is stored last, after the menu was set.
 */
#include "tray/rebuild_menu.hpp"

#include "framework/plugins/autostart.hpp"
#include "tray/images.hpp"
#include "tray/menu.hpp"
#include "tray/texts.hpp"
#include "tray/ui_english.hpp"

namespace orlavo::tray {

namespace {

bool open_at_login(const framework::AppHandle& app) {
    auto autostart = app.plugin<framework::AutostartPlugin>();
    if (!autostart) return false;
    auto enabled = autostart->is_enabled();
    // A failed query counts as off, the same as a missing autostart plugin.
    return enabled && *enabled;
}

MenuKey key_for(const framework::AppHandle& app, const Tray& tray, const MeetingStatus& status) {
    MenuKey key;
    if (const auto* since = std::get_if<ActiveSince>(&status)) {
        key.minutes = minutes_since(since->started_at, tray.clock->wall_now());
    }
    key.in_meeting = !std::holds_alternative<Idle>(status);
    key.overlay_visible = tray.overlay_visible.load();
    key.starting = tray.starting.load();
    key.open_at_login = open_at_login(app);
    key.english = ui_english(app);
    return key;
}

}  // namespace

std::uint64_t minutes_since(std::uint64_t started_at, platform::Clock::WallTime now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0) return 0;
    auto current = static_cast<std::uint64_t>(seconds);
    // For example, started_at 1000 and now 1130 s give 130 / 60 = 2 minutes; a start time later
    // than now gives 0 instead of an unsigned wrap.
    return current > started_at ? (current - started_at) / 60 : 0;
}

void rebuild_menu(const framework::AppHandle& app) {
    // 1
    auto tray = app.try_state<Tray>();
    if (!tray) return;
    auto icon = app.tray_by_id(kTrayId);
    if (!icon) return;
    // 2-3
    std::lock_guard key_lock(tray->menu_key_mutex);
    MeetingStatus status;
    {
        std::lock_guard status_lock(tray->status_mutex);
        status = tray->status;
    }
    // 4-5
    MenuKey key = key_for(app, *tray, status);
    // exchange reads and clears dirty in one step, so one forced request causes at most one
    // unconditional rebuild.
    const bool forced = tray->dirty.exchange(false);
    if (!forced && tray->menu_key == key) return;
    // 6: the native menu is made while it is set, so a failure here leaves the key unstored and the next
    // rebuild tries again.
    if (!icon->set_menu(menu_for(key))) return;
    // 7
    if (!tray->menu_key || tray->menu_key->in_meeting != key.in_meeting) {
        (void)icon->set_icon(key.in_meeting ? meeting_image() : idle_image());
    }
    // 8
    tray->menu_key = key;
}

}  // namespace orlavo::tray
