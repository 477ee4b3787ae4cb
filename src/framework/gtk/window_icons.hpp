#pragma once
// The application's icon on every window: GTK's default icon list, which a window without an icon of its
// own shows (the window manager reads it from the window's _NET_WM_ICON property).

#include <cstddef>

#include "framework/context.hpp"

namespace orlavo::framework::gtk {

// Decodes the configuration's PNG icon images and makes them GTK's default icon list (loop thread).
// Answers how many it set; an image that does not decode is left out.
std::size_t set_default_window_icons(const Context& context);

}  // namespace orlavo::framework::gtk
