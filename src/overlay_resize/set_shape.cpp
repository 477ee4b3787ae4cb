#include "overlay_resize/set_shape.hpp"

#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "overlay_resize/geometry.hpp"
#include "overlay_resize/window_geometry.hpp"

namespace orlavo::overlay_resize {

namespace {

std::optional<Shape> shape_of(const std::optional<framework::Json>& value) {
    if (!value || !value->is_string()) return std::nullopt;
    return parse_shape(value->get_ref<const std::string&>());
}

}  // namespace

framework::Result<framework::Json> overlay_set_shape(const main::OriginGuard& guard, const framework::AppHandle& app,
                                                     const std::optional<framework::Json>& shape) {
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    auto invalid = [&] {
        return std::unexpected(std::string(main::ui_is_english(**shell) ? kInvalidShapeEnglish : kInvalidShapeSpanish));
    };

    // 1. The shape, before the guard.
    const std::optional<Shape> wanted = shape_of(shape);
    if (!wanted) return invalid();
    // 2. The overlay page only.
    if (auto admitted = guard(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    // 3.-4. The overlay and where it is now.
    const std::optional<framework::Window> overlay = app.get_window("overlay");
    if (!overlay) return invalid();
    const std::optional<Rect> now = logical_outer_rect(*overlay);
    if (!now) return invalid();
    // 5. The preset in the work area the overlay is on. Saving follows from the move and resize events.
    apply_rect(*overlay, shape_rect(*wanted, work_area_for(*overlay, *now)));
    return nullptr;
}

}  // namespace orlavo::overlay_resize
