#pragma once
// The captions overlay's geometry: its three shapes and their presets, keeping a rect inside a work area,
// the snap target for a size and the rect that snapping gives. Pure functions of logical pixels (desktop
// coordinates, 64-bit floats); safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace orlavo::overlay_resize {

struct Rect {
    double x = 0;  // top-left corner
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const Rect&) const = default;
};

// Always visited in this order.
enum class Shape : std::uint8_t { tira = 0, ventana = 1, panel = 2 };
inline constexpr Shape kShapes[] = {Shape::tira, Shape::ventana, Shape::panel};

// Which part of the rect at the start of a resize stays where it was, per axis.
enum class Anchor : std::uint8_t {
    start = 0,   // the left or top edge
    end = 1,     // the right or bottom edge
    centre = 2,
};

struct Size2 {
    double w = 0;
    double h = 0;
    bool operator==(const Size2&) const = default;
};

// "tira", "ventana", "panel".
std::string_view shape_name(Shape shape);
// The shape whose wire value equals `name` byte for byte.
std::optional<Shape> parse_shape(std::string_view name);
// 780 x 156, 900 x 326, 440 x 640.
Size2 preset_size(Shape shape);
// The preset shrunk to leave 16 on each side of a work area of this size, never below 400 x 120 unless the
// area itself is smaller.
Size2 preset_size_in(Shape shape, double area_w, double area_h);

// The rect kept inside the area: no larger than it, then moved as little as possible.
Rect clamp_to_work_area(const Rect& rect, const Rect& area);
// The shape's preset placed in the area.
Rect shape_rect(Shape shape, const Rect& area);
// The shape whose preset (in an area of this size) is nearest to the size, when one is near enough.
std::optional<Shape> nearest_shape(double w, double h, double area_w, double area_h);
// The anchors of a resize from `start` to `now`: horizontal, then vertical.
std::pair<Anchor, Anchor> resize_anchors(const Rect& start, const Rect& now);
// The rect after snapping `start` to the shape's preset, keeping the anchored parts in place.
Rect snap_rect(const Rect& start, Anchor horizontal, Anchor vertical, Shape shape, const Rect& area);
// The area that overlaps the rect most (the later one on a tie); none when nothing overlaps.
std::optional<Rect> pick_work_area(const Rect& rect, std::span<const Rect> areas);

}  // namespace orlavo::overlay_resize
