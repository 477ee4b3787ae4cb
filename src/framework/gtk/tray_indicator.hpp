#pragma once
// The tray icon as an AppIndicator (StatusNotifierItem): its icon, its title and its menu. Linux trays send
// no clicks on the icon itself, so the menu is the only way in.

#include <functional>
#include <memory>

#include "framework/backend.hpp"

namespace orlavo::framework::gtk {

Result<std::shared_ptr<NativeTray>> make_tray_indicator(const TrayIconOptions& options,
                                                        std::function<void(const MenuEvent&)> on_menu);

}  // namespace orlavo::framework::gtk
