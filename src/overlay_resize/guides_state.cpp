/*
 * Builds the JSON the guides page draws during a resize. It gives one ghost per shape, placed
 * where snapping to that shape would put the overlay, and the shape a release would snap to. It
 * also gives a title and subtitle in Spanish or English. Every rect is given relative to the work
 * area's top-left corner. The anchors come from resize_anchors, as in on_poll_tick's snap, so the
 * ghosts show where a release would land.
 */
#include "overlay_resize/guides_state.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace orlavo::overlay_resize {

namespace {

struct ShapeTexts {
    std::string_view label_es, label_en, hint_es, hint_en;
};

// Indexed by the Shape's numeric value, so the rows follow the enum's order: tira, ventana, panel.
constexpr ShapeTexts kShapeTexts[] = {
    {"Tira", "Strip", "solo la frase de ahora", "just the current phrase"},
    {"Ventana", "Window", "la de siempre", "the usual one"},
    {"Panel", "Panel", "alto, al costado", "tall, to the side"},
};

const ShapeTexts& texts_of(Shape shape) { return kShapeTexts[static_cast<int>(shape)]; }

// NaN and infinity become null, since JSON has no such numbers.
framework::Json number(double value) { return std::isfinite(value) ? framework::Json(value) : framework::Json(nullptr); }

framework::Json rect_in(const Rect& rect, const Rect& area) {
    // Position relative to the area: x 1300 in an area starting at 1280 gives 20.
    return {{"x", number(rect.x - area.x)}, {"y", number(rect.y - area.y)}, {"w", number(rect.w)}, {"h", number(rect.h)}};
}

}  // namespace

framework::Json guides_state(const Rect& start, const Rect& now, const Rect& area, bool alt_held, bool english) {
    const auto [horizontal, vertical] = resize_anchors(start, now);
    const std::optional<Shape> nearest = nearest_shape(now.w, now.h, area.w, area.h);
    // Holding Alt drops the target even when a shape is near enough.
    const bool has_target = !alt_held && nearest.has_value();
    const Shape target = nearest.value_or(Shape::tira);  // read only when has_target

    framework::Json ghosts = framework::Json::array();
    for (Shape shape : kShapes) {
        framework::Json ghost = rect_in(snap_rect(start, horizontal, vertical, shape, area), area);
        ghost["key"] = std::string(shape_name(shape));
        ghost["label"] = std::string(english ? texts_of(shape).label_en : texts_of(shape).label_es);
        ghost["hint"] = std::string(english ? texts_of(shape).hint_en : texts_of(shape).hint_es);
        ghosts.push_back(std::move(ghost));
    }

    std::string title;
    framework::Json sub;
    if (has_target) {
        title = std::string(english ? "Release to make it " : "Suelta y queda como ") +
                std::string(english ? texts_of(target).label_en : texts_of(target).label_es);
        // Three parts with the key's name alone in the middle; the fallback hint below keeps three
        // elements by adding two empty strings.
        sub = english ? framework::Json::array({"Hold ", "Alt", " to keep your size"})
                      : framework::Json::array({"Mantén ", "Alt", " para no ajustarlo"});
    } else {
        title = english ? "Stays at your size" : "Queda a tu medida";
        if (alt_held) {
            sub = english ? framework::Json::array({"Release ", "Alt", " to snap to a shape"})
                          : framework::Json::array({"Suelta ", "Alt", " para que se ajuste a una forma"});
        } else {
            sub = framework::Json::array({english ? "Bring the edge to a guide to snap to that shape"
                                                  : "Lleva el borde a una guía para ajustarlo a esa forma",
                                          "", ""});
        }
    }

    return {
        {"anchor", {{"bottom", vertical == Anchor::end}, {"right", horizontal == Anchor::end}}},
        {"ghosts", std::move(ghosts)},
        {"snap", has_target ? framework::Json(std::string(shape_name(target))) : framework::Json(nullptr)},
        {"sub", std::move(sub)},
        {"title", std::move(title)},
        {"window", rect_in(now, area)},
    };
}

}  // namespace orlavo::overlay_resize
