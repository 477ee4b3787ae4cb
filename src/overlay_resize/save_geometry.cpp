#include "framework/panic.hpp"
#include "main/shell.hpp"
#include "overlay_resize/resize_tracking.hpp"
#include "overlay_resize/saved_geometry.hpp"

namespace orlavo::overlay_resize {

namespace {

// Sleeps until the latest due time has passed, then writes the last rect unless a resize is in progress (the
// release saves again). Holds the state, not the application: a late write needs only the folder.
// The write syncs the disk twice, so it runs on a copy of the rect with the lock released: the event loop takes
// the lock at every move. A rect recorded meanwhile is written by this same thread once it is due, so the
// writes of one overlay never overtake one another and the newest rect is the one that stays.
void write_when_quiet(const std::shared_ptr<ResizeState>& state, const std::filesystem::path& data_dir) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        const auto remaining = state->write_due - state->clock->steady_now();
        if (remaining > std::chrono::nanoseconds::zero()) {
            lock.unlock();
            state->clock->sleep_for(remaining);
            lock.lock();
            continue;
        }
        if (state->drag != kDragIdle || !state->last) break;
        const Rect rect = *state->last;
        const std::uint64_t written = state->generation;
        lock.unlock();
        (void)write_saved_geometry(data_dir, rect);
        lock.lock();
        if (state->generation == written) break;
    }
    state->writer_running = false;
}

}  // namespace

void save_geometry(const std::shared_ptr<ResizeState>& state, const framework::AppHandle& app, const Rect& rect) {
    state->last = rect;
    ++state->generation;
    state->write_due = state->clock->steady_now() + kSaveQuietPeriod;
    // A running writer sees the later due time and waits for it: a burst of events keeps one thread.
    if (state->writer_running) return;
    auto shell = app.try_state<Shell>();
    if (!shell) return;
    auto thread = framework::spawn_thread("overlay-geometry-save",
                                          [state, data_dir = shell->data_dir] { write_when_quiet(state, data_dir); });
    if (!thread) return;
    thread->detach();
    state->writer_running = true;
    ++state->writers_started;
}

}  // namespace orlavo::overlay_resize
