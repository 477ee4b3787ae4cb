#pragma once
// The windows that float over the overlay (the snap guides, the menu): built hidden, borderless, shadowless,
// fully transparent, above other windows, on every workspace, outside the task bar, never focused on creation,
// with an embedded page and without the bridge script. They live only while a window "overlay" is open.

#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace orlavo::overlay_resize {

inline constexpr std::string_view kOverlayLabel = "overlay";

framework::WindowBuilder overlay_layer_builder(const framework::AppHandle& app, std::string_view label,
                                               std::string_view page, double width, double height);

// Event loop only: closes the layer window `label` unless a window "overlay" is open. A layer is built off the
// loop, so its overlay may be destroyed first: the overlay's destroyed hook then finds no layer to close, and
// whoever built the layer calls this on the loop afterwards. Between the two, one of them closes it in
// either order.
void close_layer_without_overlay(const framework::AppHandle& app, std::string_view label);

}  // namespace orlavo::overlay_resize
