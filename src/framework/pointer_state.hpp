#pragma once
// The mouse's left button and the Alt key as they are at the moment of asking, wherever the pointer is (not
// only over one of our windows). Read while the user resizes a window, to see the press end.

#include "framework/types.hpp"

namespace orlavo::framework {

class AppHandle;

struct PointerState {
    bool left_button = false;  // held down
    bool alt = false;          // held down
    bool operator==(const PointerState&) const = default;
};

// From any thread (carried to the event loop when called elsewhere). An error when the backend cannot read
// the state or the loop has ended.
Result<PointerState> pointer_state(const AppHandle& app);

}  // namespace orlavo::framework
