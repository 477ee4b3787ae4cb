#pragma once
// The tray's managed state, registered at launch: the meeting status last read from the service, the key of
// the menu last set on the icon, and the flags that the menu shows. Lock order: menu_key_mutex, then
// status_mutex; nothing else is held with either.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "platform/clock.hpp"

namespace orlavo::tray {

// Not in a meeting; also when the service did not answer or its answer did not fit.
struct Idle {
    bool operator==(const Idle&) const = default;
};
// In a meeting without a usable start time.
struct Active {
    bool operator==(const Active&) const = default;
};
// In a meeting since `started_at`, seconds since the Unix epoch (UTC) as the service reports it.
struct ActiveSince {
    std::uint64_t started_at = 0;
    bool operator==(const ActiveSince&) const = default;
};
using MeetingStatus = std::variant<Idle, Active, ActiveSince>;

// What the visible menu depends on; equal keys give the same menu.
struct MenuKey {
    std::optional<std::uint64_t> minutes;  // only for ActiveSince
    bool in_meeting = false;
    bool overlay_visible = false;
    bool starting = false;
    bool open_at_login = false;
    bool english = false;
    bool operator==(const MenuKey&) const = default;
};

struct Tray {
    mutable std::mutex status_mutex;
    MeetingStatus status = Idle{};

    // Held for a whole rebuild, so rebuilds never overlap.
    mutable std::mutex menu_key_mutex;
    std::optional<MenuKey> menu_key;

    std::atomic<bool> overlay_visible{false};
    std::atomic<bool> starting{false};
    std::atomic<bool> dirty{false};

    // The status loop's sleeps and the meeting's minutes; tests set their own before registering the state.
    // Shared, so that a loop still sleeping after its application ended keeps it alive.
    std::shared_ptr<platform::Clock> clock{std::shared_ptr<platform::Clock>(), &platform::system_clock()};
};

}  // namespace orlavo::tray
