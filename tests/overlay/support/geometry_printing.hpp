#pragma once
// How GoogleTest shows the overlay's geometry values and a window's physical place in a failure.

#include <ostream>

#include "framework/types.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_resize {

inline void PrintTo(const Rect& r, std::ostream* out) {
    *out << "{x " << r.x << ", y " << r.y << ", w " << r.w << ", h " << r.h << "}";
}

inline void PrintTo(const Size2& s, std::ostream* out) { *out << "{w " << s.w << ", h " << s.h << "}"; }

}  // namespace orlavo::overlay_resize

namespace orlavo::framework {

inline void PrintTo(const PhysicalPosition& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

inline void PrintTo(const PhysicalSize& s, std::ostream* out) { *out << s.width << " x " << s.height; }

}  // namespace orlavo::framework
