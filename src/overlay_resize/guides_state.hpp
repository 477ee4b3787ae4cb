#pragma once
// What the guides page draws during a resize: a ghost per shape, the snap target, the hint chip's texts.

#include <optional>

#include "framework/types.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_resize {

// `start`: the overlay's rect when the resize began; `now`: its rect now; `area`: the work area; alt_held:
// no target is offered. Keys sorted; a non-finite number becomes null.
framework::Json guides_state(const Rect& start, const Rect& now, const Rect& area, bool alt_held, bool english);

}  // namespace orlavo::overlay_resize
