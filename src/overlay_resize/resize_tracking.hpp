#pragma once
// Tracking a resize of the overlay by the mouse: while the left button is held the guides window shows where
// each shape would land; on release the overlay snaps to the nearest shape unless Alt is held. Every rect the
// overlay takes is saved to "overlay-window.json" once the window has been quiet for half a second.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "overlay_resize/geometry.hpp"
#include "platform/clock.hpp"

namespace orlavo::overlay_resize {

// `ResizeState::drag` values.
inline constexpr std::uint8_t kDragAltUp = 0;
inline constexpr std::uint8_t kDragAltHeld = 1;
inline constexpr std::uint8_t kDragIdle = 2;

inline constexpr std::chrono::milliseconds kPollInterval{16};
inline constexpr std::chrono::milliseconds kSaveQuietPeriod{500};
// A size change smaller than this or equal to it is a move, not a resize.
inline constexpr double kResizeThreshold = 0.5;

// One per overlay window, shared by its window-event hook, the tracking thread, the ticks on the event loop and
// the saving thread. Every field is guarded by `mutex`.
struct ResizeState {
    std::mutex mutex;
    std::optional<Rect> last;  // the rect last recorded: the initial rect at creation
    Rect start;                // the overlay's rect when the current resize began
    Rect area;                 // the work area chosen then
    std::uint8_t drag = kDragIdle;
    std::uint64_t generation = 0;  // counts the saves

    // The saving: one thread at a time, alive only while a write is due or under way; it writes without
    // holding `mutex`.
    platform::Clock* clock = &platform::system_clock();  // tests put a manual clock here before any event
    platform::Clock::SteadyTime write_due{};
    bool writer_running = false;
    std::uint64_t writers_started = 0;
};

// The overlay's window-event hook calls this on the event loop for every resize (is_resize) and move.
void on_overlay_geometry_changed(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay,
                                 bool is_resize);
// Records the rect and arranges its write to Shell.data_dir's "overlay-window.json" kSaveQuietPeriod after the
// last save, when no resize is in progress then. The caller holds state->mutex.
void save_geometry(const std::shared_ptr<ResizeState>& state, const framework::AppHandle& app, const Rect& rect);
// Starts a thread that polls the button and Alt every kPollInterval until the button is released.
void spawn_release_poll(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay);
// Event loop: what follows the release of the button (a new poll when it is pressed again).
void on_poll_tick(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay);

}  // namespace orlavo::overlay_resize
