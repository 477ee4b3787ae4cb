#include <cmath>
#include <utility>

#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "overlay_menu/menu_layout.hpp"
#include "overlay_menu/overlay_menu.hpp"
#include "overlay_resize/window_geometry.hpp"
#include "util/script_json.hpp"

namespace orlavo::overlay_menu {

namespace {

// True when the request comes within kReopenGuard of a hide on focus loss. The time is taken either way.
bool just_hidden_on_blur(MenuStatus& status) {
    std::optional<platform::Clock::SteadyTime> hidden_at;
    {
        std::lock_guard lock(status.blur_mutex);
        hidden_at = std::exchange(status.blur_hidden_at, std::nullopt);
    }
    return hidden_at && status.clock->steady_now() - *hidden_at < kReopenGuard;
}

std::int32_t nearest(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

framework::Result<framework::Json> overlay_menu(const main::OriginGuard& guard, const framework::AppHandle& app,
                                                const std::optional<framework::Json>& state, std::optional<double> x,
                                                std::optional<double> y, std::optional<double> top) {
    // 1. The overlay page only.
    if (auto admitted = guard(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    const auto not_ready = [&] {
        return std::unexpected(std::string(main::ui_is_english(**shell) ? kNotReadyEnglish : kNotReadySpanish));
    };
    auto status = menu_status(app);

    // 2. The click that just closed the menu by taking its focus does not reopen it.
    if (just_hidden_on_blur(*status)) return nullptr;

    // 3. Both windows.
    const std::optional<framework::Window> overlay = app.get_window(kOverlayLabel);
    const std::optional<framework::Window> menu = app.get_window(kMenuLabel);
    if (!overlay || !menu) {
        create_menu_thread(app);
        return not_ready();
    }

    // 4. A loaded page, a usable state and the overlay's place. The state becomes script text: it must be an
    // object and is refused when it nests deeper than a page state ever does.
    if (!status->menu_ready.load() || !state || !state->is_object()) return not_ready();
    const std::optional<overlay_resize::Rect> rect = overlay_resize::logical_outer_rect(*overlay);
    if (!rect) return not_ready();

    // 5.-8. Where the panel goes, and which way it opens.
    const double button_bottom = y.value_or(0);
    const MenuPlacement placement = place_menu(*rect, overlay_resize::work_area_for(*overlay, *rect), x.value_or(0),
                                               button_bottom, top.value_or(button_bottom));
    framework::Json menu_state = *state;
    menu_state["anchor"] = std::string(placement.anchor);
    const std::optional<std::string> state_text = util::json_for_script(menu_state);
    if (!state_text) return not_ready();

    // 9. The window in the overlay's scale, placed before and after sizing (a resize may move it).
    const auto scale = overlay->scale_factor();
    if (!scale || !std::isfinite(*scale) || *scale <= 0) return not_ready();
    const framework::PhysicalPosition position{nearest(placement.left * *scale), nearest(placement.top * *scale)};
    const framework::PhysicalSize size{static_cast<std::uint32_t>(std::lround(kMenuWindowWidth * *scale)),
                                       static_cast<std::uint32_t>(std::lround(kMenuWindowHeight * *scale))};
    if (!menu->set_position(position) || !menu->set_size(size) || !menu->set_position(position)) return not_ready();

    // 10. The page draws the state.
    if (!menu->eval("window.renderMenu(" + *state_text + ")", framework::ScriptTrace{"render-menu"})) return not_ready();

    // 11. Shown and focused on the event loop.
    if (!app.run_on_main_thread([menu = *menu] { show_menu(menu); })) return not_ready();
    return nullptr;
}

}  // namespace orlavo::overlay_menu
