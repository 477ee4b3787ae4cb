#pragma once
// The windows that float over the overlay (the snap guides, the menu): built hidden, borderless, shadowless,
// fully transparent, above other windows, on every workspace, outside the task bar, never focused on creation,
// with an embedded page and without the bridge script.

#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace orlavo::overlay_resize {

framework::WindowBuilder overlay_layer_builder(const framework::AppHandle& app, std::string_view label,
                                               std::string_view page, double width, double height);

}  // namespace orlavo::overlay_resize
