#include "overlay_menu/menu_layout.hpp"

#include <algorithm>

namespace orlavo::overlay_menu {

MenuPlacement place_menu(const overlay_resize::Rect& overlay, const overlay_resize::Rect& area, double x, double y,
                         double top) {
    MenuPlacement placement;
    const double area_top = area.y + kAreaInset;
    const double area_bottom = area.y + area.h - kAreaInset;

    // Vertical: just under the button, or just over it when there is more room there and not enough below.
    const double below = overlay.y + y + kButtonGap;
    const double above = overlay.y + top - kButtonGap;
    const double room_below = area_bottom - below;
    const double room_above = above - area_top;
    if (room_above > room_below && room_below < kPanelRoom) {
        const double panel_bottom = std::min(std::max(above, area_top + kPanelRoom), area_bottom);
        placement.top = panel_bottom + kPanelMargin - kMenuWindowHeight;
        placement.anchor = "bottom";
    } else {
        const double panel_top = std::max(std::min(below, area_bottom - kPanelRoom), area_top);
        placement.top = panel_top - kPanelMargin;
        placement.anchor = "top";
    }

    // Horizontal: the panel's right edge at the given x, the panel kept inside the area's sides.
    const double panel_left = std::max(std::min(overlay.x + x - kPanelWidth, area.x + area.w - kAreaInset - kPanelWidth),
                                       area.x + kAreaInset);
    placement.left = panel_left + kPanelWidth + kPanelMargin - kMenuWindowWidth;
    return placement;
}

}  // namespace orlavo::overlay_menu
