#pragma once
// Where the overlay menu's window goes: the panel beside the overlay page's menu button, kept inside the
// monitor's work area, opening downwards or, when there is more room above, upwards. Pure; any thread.

#include <string_view>

#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_menu {

// The window is the panel plus a 40-pixel margin on its right and on its anchored side (logical pixels).
inline constexpr double kMenuWindowWidth = 408;
inline constexpr double kMenuWindowHeight = 554;
inline constexpr double kPanelWidth = 328;
inline constexpr double kPanelMargin = 40;
inline constexpr double kPanelRoom = kMenuWindowHeight - 2 * kPanelMargin;  // 474
// How far the panel keeps from the work area's sides, and from the button.
inline constexpr double kAreaInset = 8;
inline constexpr double kButtonGap = 4;

struct MenuPlacement {
    double left = 0;  // the window's top-left corner, logical desktop pixels
    double top = 0;
    std::string_view anchor;  // "top" (opens downwards) or "bottom" (opens upwards)
    bool operator==(const MenuPlacement&) const = default;
};

// `overlay`: the overlay's logical outer rect; `area`: its work area; x: where the panel's right edge goes, y:
// the button's lower edge, top: its upper edge, all in the overlay page's logical pixels.
MenuPlacement place_menu(const overlay_resize::Rect& overlay, const overlay_resize::Rect& area, double x, double y,
                         double top);

}  // namespace orlavo::overlay_menu
