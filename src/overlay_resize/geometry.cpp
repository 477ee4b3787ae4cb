/*
 * Computes the overlay's preset rects and how they fit a work area and snap after a resize.
 * preset_size_in shrinks a preset to an area of a given size. shape_rect and snap_rect place that
 * shrunken size and pass the result through clamp_to_work_area. nearest_shape scores a size
 * against the same shrunken presets, resize_anchors tells snap_rect which edges to keep, and
 * pick_work_area chooses the area by overlap.
 */
#include "overlay_resize/geometry.hpp"

#include <cmath>

namespace orlavo::overlay_resize {

namespace {

// Room left on each side of a preset inside its work area, and the smallest preset short of the area.
constexpr double kMargin = 16;
constexpr double kMinWidth = 400;
constexpr double kMinHeight = 120;
constexpr double kTiraBottomGap = 64;
constexpr double kVentanaBottomGap = 52;
// A size snaps to a preset closer than this; widths count 1.6 times less than heights.
constexpr double kSnapDistance = 48;
constexpr double kWidthWeight = 1.6;
// An edge that moved no more than this has stayed.
constexpr double kAnchorThreshold = 0.5;

// fmin and fmax, not std::min and std::max: a NaN operand yields the other one instead of spreading.
double clamp_between(double value, double low, double high) { return std::fmax(low, std::fmin(value, high)); }

// Where a length begins when it replaces start_length with its anchored part fixed: start 100,
// start_length 300, length 200 gives 100 (start), 200 (end) or 150 (centre).
double anchored_start(double start, double start_length, double length, Anchor anchor) {
    switch (anchor) {
        case Anchor::start: return start;
        case Anchor::end: return start + start_length - length;
        case Anchor::centre: return start + (start_length - length) / 2;
    }
    // Reached only by a value outside the three enumerators.
    return start;
}

// A leading edge within 0.5 of where it was gives start; otherwise a trailing edge that stayed
// gives end, and one that moved gives centre. Start 100 width 300: now 100.3 width 250 gives
// start; now 150 width 250 still ends at 400, so end; now 120 width 200 gives centre.
Anchor anchor_of(double start, double start_length, double now, double now_length) {
    if (std::fabs(start - now) <= kAnchorThreshold) return Anchor::start;
    if (std::fabs((start + start_length) - (now + now_length)) > kAnchorThreshold) return Anchor::centre;
    return Anchor::end;
}

}  // namespace

std::string_view shape_name(Shape shape) {
    switch (shape) {
        case Shape::tira: return "tira";
        case Shape::ventana: return "ventana";
        case Shape::panel: return "panel";
    }
    return "ventana";
}

std::optional<Shape> parse_shape(std::string_view name) {
    for (Shape shape : kShapes) {
        if (shape_name(shape) == name) return shape;
    }
    return std::nullopt;
}

Size2 preset_size(Shape shape) {
    switch (shape) {
        case Shape::tira: return {780, 156};
        case Shape::ventana: return {900, 326};
        case Shape::panel: return {440, 640};
    }
    return {900, 326};
}

Size2 preset_size_in(Shape shape, double area_w, double area_h) {
    const Size2 preset = preset_size(shape);
    // Ventana in a 1280 x 720 area stays 900 x 326. In a 380-wide area the width is fmax(fmin(900,
    // 348), fmin(380, 400)), which is 380, the whole area.
    return {std::fmax(std::fmin(preset.w, area_w - 2 * kMargin), std::fmin(area_w, kMinWidth)),
            std::fmax(std::fmin(preset.h, area_h - 2 * kMargin), std::fmin(area_h, kMinHeight))};
}

Rect clamp_to_work_area(const Rect& rect, const Rect& area) {
    // Capping the size first keeps the clamp ranges below from inverting: a 500-wide rect at x 900
    // in an area from 0 to 1000 moves to x 500.
    const double w = std::fmin(rect.w, area.w);
    const double h = std::fmin(rect.h, area.h);
    return {clamp_between(rect.x, area.x, area.x + area.w - w), clamp_between(rect.y, area.y, area.y + area.h - h), w,
            h};
}

Rect shape_rect(Shape shape, const Rect& area) {
    const auto [w, h] = preset_size_in(shape, area.w, area.h);
    const double spare_h = area.h - h;
    const double centred_x = area.x + (area.w - w) / 2;
    Rect placed{0, 0, w, h};
    switch (shape) {
        case Shape::tira:
            placed.x = centred_x;
            // The gap below is 64 or the spare height, whichever is less, so the strip never rises
            // above the area's top: area 0 to 720 and height 156 gives y 500.
            placed.y = area.y + area.h - h - std::fmin(spare_h, kTiraBottomGap);
            break;
        case Shape::ventana:
            placed.x = centred_x;
            placed.y = area.y + area.h - h - std::fmin(spare_h, kVentanaBottomGap);
            break;
        case Shape::panel:
            placed.x = area.x + area.w - w - kMargin;
            // Centred vertically but at least 16 below the top: area height 720 and panel height
            // 640 give a spare of 80, so y is area.y plus 40.
            placed.y = area.y + std::fmax(spare_h / 2, kMargin);
            break;
    }
    return clamp_to_work_area(placed, area);
}

std::optional<Shape> nearest_shape(double w, double h, double area_w, double area_h) {
    std::optional<Shape> best;
    double best_score = 0;
    for (Shape shape : kShapes) {
        const auto [sw, sh] = preset_size_in(shape, area_w, area_h);
        // Width differences are divided by 1.6 first: a size 60 wider and 20 taller than a preset
        // scores hypot(37.5, 20), which is 42.5 and inside 48.
        const double score = std::hypot((w - sw) / kWidthWeight, h - sh);
        // Written as a negation so that a NaN score is skipped as well.
        if (!(score < kSnapDistance)) continue;
        // Only a strictly lower score replaces: a tie stays with the earlier shape.
        if (!best || score < best_score) {
            best = shape;
            best_score = score;
        }
    }
    return best;
}

std::pair<Anchor, Anchor> resize_anchors(const Rect& start, const Rect& now) {
    return {anchor_of(start.x, start.w, now.x, now.w), anchor_of(start.y, start.h, now.y, now.h)};
}

Rect snap_rect(const Rect& start, Anchor horizontal, Anchor vertical, Shape shape, const Rect& area) {
    const auto [w, h] = preset_size_in(shape, area.w, area.h);
    const Rect snapped{anchored_start(start.x, start.w, w, horizontal), anchored_start(start.y, start.h, h, vertical),
                       w, h};
    return clamp_to_work_area(snapped, area);
}

std::optional<Rect> pick_work_area(const Rect& rect, std::span<const Rect> areas) {
    std::optional<Rect> best;
    double best_overlap = 0;
    for (const Rect& area : areas) {
        // Each axis's overlap is floored at zero, so disjoint rects give 0 and are skipped below,
        // as is a NaN product.
        const double overlap_w = std::fmax(0.0, std::fmin(rect.x + rect.w, area.x + area.w) - std::fmax(rect.x, area.x));
        const double overlap_h = std::fmax(0.0, std::fmin(rect.y + rect.h, area.y + area.h) - std::fmax(rect.y, area.y));
        const double overlap = overlap_w * overlap_h;
        if (!(overlap > 0)) continue;
        // Greater or equal: on a tie the later area wins.
        if (!best || overlap >= best_overlap) {
            best = area;
            best_overlap = overlap;
        }
    }
    return best;
}

}  // namespace orlavo::overlay_resize
