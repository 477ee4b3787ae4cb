#include "overlay_resize/resize_tracking.hpp"

#include <cmath>

#include "framework/panic.hpp"
#include "framework/pointer_state.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "overlay_resize/guides_state.hpp"
#include "overlay_resize/guides_window.hpp"
#include "overlay_resize/window_geometry.hpp"

namespace orlavo::overlay_resize {

namespace {

// An unreadable pointer counts as released: the resize ends rather than tracking forever.
framework::PointerState pointer_now(const framework::AppHandle& app) {
    return framework::pointer_state(app).value_or(framework::PointerState{});
}

bool english(const framework::AppHandle& app) {
    auto shell = app.try_state<Shell>();
    return shell && main::ui_is_english(*shell);
}

bool size_changed(const Rect& before, const Rect& now) {
    return std::abs(before.w - now.w) > kResizeThreshold || std::abs(before.h - now.h) > kResizeThreshold;
}

void track_mouse_thread(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay) {
    const framework::AppHandle app = overlay.app();
    for (;;) {
        state->clock->sleep_for(kPollInterval);
        const framework::PointerState pointer = pointer_now(app);
        if (!pointer.left_button) {
            (void)app.run_on_main_thread([state, overlay] { on_poll_tick(state, overlay); });
            return;
        }
        const std::uint8_t wanted = pointer.alt ? kDragAltHeld : kDragAltUp;
        {
            std::lock_guard lock(state->mutex);
            if (state->drag == kDragIdle) return;
            if (state->drag == wanted) continue;
            state->drag = wanted;
        }
        // Re-render at once with the new Alt state.
        if (!app.run_on_main_thread([state, overlay] { on_overlay_geometry_changed(state, overlay, false); })) return;
    }
}

}  // namespace

void spawn_release_poll(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay) {
    auto thread = framework::spawn_thread("overlay-resize-poll", [state, overlay] { track_mouse_thread(state, overlay); });
    if (thread) thread->detach();
}

void on_overlay_geometry_changed(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay,
                                 bool is_resize) {
    const framework::AppHandle app = overlay.app();
    // 1. Where the overlay is now.
    const std::optional<Rect> now = logical_outer_rect(overlay);
    if (!now) return;
    const std::optional<framework::Window> guides = app.get_window(kGuidesLabel);

    std::optional<Rect> place_guides_on;  // a resize began: the guides cover this work area
    bool start_poll = false;
    std::optional<std::string> render;
    {
        // 2. The rect before this event.
        std::lock_guard lock(state->mutex);
        const Rect before = state->last.value_or(*now);
        // 3. A resize by the mouse begins.
        if (is_resize && state->drag == kDragIdle && size_changed(before, *now)) {
            const framework::PointerState pointer = pointer_now(app);
            if (pointer.left_button) {
                state->start = before;
                state->area = work_area_for(overlay, before);
                state->drag = pointer.alt ? kDragAltHeld : kDragAltUp;
                place_guides_on = state->area;
                start_poll = true;
            }
        }
        if (state->drag == kDragIdle) {
            // 4. A move, or a resize by other means: only saved.
            save_geometry(state, app, *now);
        } else if (guides) {
            // 5. The guides for this moment.
            render = render_guides_script(
                guides_state(state->start, *now, state->area, state->drag == kDragAltHeld, english(app)));
        }
    }

    // Windows are placed only after the lock is released.
    if (place_guides_on) {
        if (guides) {
            (void)guides->set_position(framework::LogicalPosition{place_guides_on->x, place_guides_on->y});
            (void)guides->set_size(framework::LogicalSize{place_guides_on->w, place_guides_on->h});
            (void)guides->show();
        } else {
            create_guides_thread(app);
        }
    }
    if (start_poll) spawn_release_poll(state, overlay);
    if (render && guides) (void)guides->eval(std::move(*render), framework::ScriptTrace{"render-guides", true});
}

void on_poll_tick(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay) {
    const framework::AppHandle app = overlay.app();
    // 1. Pressed again before this tick ran: keep tracking.
    if (pointer_now(app).left_button) {
        spawn_release_poll(state, overlay);
        return;
    }
    // 2. The guides go away.
    if (auto guides = app.get_window(kGuidesLabel)) {
        (void)guides->eval(std::string(kClearGuidesScript), framework::ScriptTrace{"clear-guides", true});
        (void)guides->hide();
    }
    std::optional<Rect> snapped;
    {
        // 3.-4. The resize is over.
        std::lock_guard lock(state->mutex);
        const std::uint8_t was = state->drag;
        state->drag = kDragIdle;
        const std::optional<Rect> now = logical_outer_rect(overlay);
        if (was == kDragIdle || !now) return;
        // 5. The nearest shape, unless Alt is held now.
        if (!pointer_now(app).alt) {
            if (auto target = nearest_shape(now->w, now->h, state->area.w, state->area.h)) {
                const auto [horizontal, vertical] = resize_anchors(state->start, *now);
                snapped = snap_rect(state->start, horizontal, vertical, *target, state->area);
            }
        }
        // 6. What the overlay ends up as.
        save_geometry(state, app, snapped.value_or(*now));
    }
    // 7. The move and resize this causes find the state idle and only save.
    if (snapped) apply_rect(overlay, *snapped);
}

}  // namespace orlavo::overlay_resize
