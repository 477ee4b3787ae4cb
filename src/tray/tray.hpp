#pragma once
// The tray's state, registered empty at launch.

#include <atomic>

namespace orlavo::tray {

struct Tray {
    std::atomic<bool> overlay_visible{false};
    std::atomic<bool> starting{false};
    std::atomic<bool> dirty{false};
};

}  // namespace orlavo::tray
