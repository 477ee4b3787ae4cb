#pragma once
// The overlay page's command to switch the overlay to one of its three shapes.

#include <optional>

#include "framework/invoke.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::overlay_resize {

inline constexpr std::string_view kInvalidShapeSpanish = "Forma no válida.";
inline constexpr std::string_view kInvalidShapeEnglish = "Invalid shape.";

// `shape`: the "shape" member as it came (none when missing or null). Null, the guard's refusal or the
// invalid-shape text. Runs on the event-loop thread.
framework::Result<framework::Json> overlay_set_shape(const main::OriginGuard& guard, const framework::AppHandle& app,
                                                     const std::optional<framework::Json>& shape);

}  // namespace orlavo::overlay_resize
