// The overlay's pure geometry: presets in work areas, clamping, snap targets, anchors, snapping and the
// choice of a work area.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "overlay/support/geometry_printing.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_resize {
namespace {

// The work area used by most cases: 1920 by 1040 at the origin.
constexpr Rect kLargeArea{0, 0, 1920, 1040};

TEST(ShapeNames, RoundTripAndAreExact) {
    // Names must survive a round trip and match exactly: no case folding, no trimming and no
    // prefix matching, so "tir", "Tira" and " panel" are all refused.
    for (Shape shape : kShapes) EXPECT_EQ(parse_shape(shape_name(shape)), shape);
    EXPECT_EQ(shape_name(Shape::tira), "tira");
    EXPECT_EQ(shape_name(Shape::ventana), "ventana");
    EXPECT_EQ(shape_name(Shape::panel), "panel");
    for (const char* other : {"Tira", "VENTANA", " panel", "panel ", "", "strip", "tir"}) {
        EXPECT_EQ(parse_shape(other), std::nullopt) << other;
    }
}

struct PresetCase {
    const char* name;
    Shape shape;
    double area_w;
    double area_h;
    Size2 expected;
};

TEST(PresetSizeIn, ShrinksToLeaveMarginsButNotBelowTheMinimumUnlessTheAreaIs) {
    // Nominal presets are tira 780x156, ventana 900x326 and panel 440x640. A dimension shrinks to
    // leave 16 on each side, so 800 wide gives 800 - 32 = 768. It never goes below 400 wide or 120
    // high, so 420 wide still gives 400. When the area itself is under that floor, the preset is
    // the area's own size, 300x100.
    const PresetCase cases[] = {
        {"tira on a large area", Shape::tira, 1920, 1040, {780, 156}},
        {"ventana on a large area", Shape::ventana, 1920, 1040, {900, 326}},
        {"panel on a large area", Shape::panel, 1920, 1040, {440, 640}},
        {"ventana on 800 wide: 16 each side", Shape::ventana, 800, 1040, {768, 326}},
        {"panel on 500 high: 16 top and bottom", Shape::panel, 1920, 500, {440, 468}},
        {"ventana on 420 wide: not below 400", Shape::ventana, 420, 1040, {400, 326}},
        {"tira on 140 high: not below 120", Shape::tira, 1920, 140, {780, 120}},
        {"area under the minimum: the area's size", Shape::ventana, 300, 100, {300, 100}},
        {"panel on an area under the minimum", Shape::panel, 399, 119, {399, 119}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preset_size_in(c.shape, c.area_w, c.area_h), c.expected) << c.name;
    }
}

struct RectCase {
    const char* name;
    Rect input;
    Rect area;
    Rect expected;
};

TEST(ClampToWorkArea, ShrinksThenMovesAsLittleAsPossible) {
    // The rect first shrinks to fit the area and then moves by the least amount. 1800 + 400
    // overshoots 1920, so x becomes 1520. In the area starting at -1920, a rect at -100 that is
    // 500 wide ends at 400 > 0, so it moves to -500.
    const RectCase cases[] = {
        {"inside stays", {100, 100, 400, 120}, kLargeArea, {100, 100, 400, 120}},
        {"past the right and bottom edges", {1800, 1000, 400, 120}, kLargeArea, {1520, 920, 400, 120}},
        {"left of and above the area", {-50, -10, 400, 120}, kLargeArea, {0, 0, 400, 120}},
        {"larger than the area", {-5, 7, 3000, 2000}, kLargeArea, {0, 0, 1920, 1040}},
        {"negative origin area", {-1000, 300, 500, 200}, {-1920, 0, 1920, 1040}, {-1000, 300, 500, 200}},
        {"spills right out of a negative area", {-100, 300, 500, 200}, {-1920, 0, 1920, 1040}, {-500, 300, 500, 200}},
        {"offset area", {0, 0, 400, 120}, {1920, 40, 1280, 984}, {1920, 40, 400, 120}},
    };
    for (const auto& c : cases) EXPECT_EQ(clamp_to_work_area(c.input, c.area), c.expected) << c.name;
}

struct ShapeRectCase {
    const char* name;
    Shape shape;
    Rect area;
    Rect expected;
};

TEST(ShapeRect, PlacesEachPresetInTheArea) {
    // tira is centred and sits 64 above the bottom: x = (1920 - 780) / 2 = 570, y = 1040 - 64 -
    // 156 = 820. ventana uses a gap of 52: y = 1040 - 52 - 326 = 662. panel sits 16 from the
    // right, 1920 - 16 - 440 = 1464, and is centred vertically, (1040 - 640) / 2 = 200. On a
    // 200-high area, tira's y = 300 - 64 - 156 = 80 would leave the area, so it stays at the top,
    // 100. panel's top is never less than 16 below the area's top, so on 140 high it gets 16
    // rather than the centred 10.
    const ShapeRectCase cases[] = {
        {"tira: centred, 64 above the bottom", Shape::tira, kLargeArea, {570, 820, 780, 156}},
        {"ventana: centred, 52 above the bottom", Shape::ventana, kLargeArea, {510, 662, 900, 326}},
        {"panel: 16 from the right, centred vertically", Shape::panel, kLargeArea, {1464, 200, 440, 640}},
        {"ventana on an offset area", Shape::ventana, {1920, 40, 1280, 984}, {2110, 646, 900, 326}},
        {"ventana on a negative area", Shape::ventana, {-1920, -200, 1920, 1040}, {-1410, 462, 900, 326}},
        {"panel on 500 high: top 16 below the area's", Shape::panel, {0, 100, 1920, 500}, {1464, 116, 440, 468}},
        {"tira on 200 high: the gap shrinks to what is left", Shape::tira, {0, 100, 1920, 200}, {570, 100, 780, 156}},
        {"panel on 140 high: still 16 from the top", Shape::panel, {0, 0, 1920, 140}, {1464, 16, 440, 120}},
        {"tira on an area under the minimum: its top-left", Shape::tira, {10, 20, 300, 100}, {10, 20, 300, 100}},
        {"ventana on an area under the minimum", Shape::ventana, {10, 20, 300, 100}, {10, 20, 300, 100}},
        {"panel on an area under the minimum", Shape::panel, {10, 20, 300, 100}, {10, 20, 300, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape_rect(c.shape, c.area), c.expected) << c.name;
}

struct NearestCase {
    const char* name;
    double w;
    double h;
    double area_w;
    double area_h;
    std::optional<Shape> expected;
};

TEST(NearestShape, SnapsOnlyWithinReachAndTiesGoToTheEarlierShape) {
    // In these cases the score works out as 0.625 times the width gap plus the height gap. For
    // example, 80 wide off scores 80 x 0.625 = 50, and 780x200 against tira's 156 scores 44. A
    // shape counts only below 48, so 48 itself gives nothing. Presets are taken as sized for the
    // area: with 460x300, ventana and panel both become 428x268, and the tie goes to ventana, the
    // earlier shape.
    const NearestCase cases[] = {
        {"900x330: ventana scores 4", 900, 330, 1920, 1040, Shape::ventana},
        {"780x200: tira scores 44", 780, 200, 1920, 1040, Shape::tira},
        {"780x205: tira scores 49, nothing", 780, 205, 1920, 1040, std::nullopt},
        {"exactly 48 does not count", 780, 204, 1920, 1040, std::nullopt},
        {"widths weigh less: 80 wide off scores 50", 860, 156, 1920, 1040, std::nullopt},
        {"70 wide off scores 43.75", 850, 156, 1920, 1040, Shape::tira},
        {"panel", 450, 600, 1920, 1040, Shape::panel},
        {"far from every preset", 1500, 900, 1920, 1040, std::nullopt},
        {"presets in the area, not the nominal ones", 440, 468, 1920, 500, Shape::panel},
        {"all presets equal: tira", 300, 100, 300, 100, Shape::tira},
        {"ventana and panel equal: ventana", 430, 270, 460, 300, Shape::ventana},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_shape(c.w, c.h, c.area_w, c.area_h), c.expected) << c.name;
    }
}

struct AnchorCase {
    const char* name;
    Rect start;
    Rect now;
    Anchor horizontal;
    Anchor vertical;
};

TEST(ResizeAnchors, KeepTheEdgesThatDidNotMove) {
    // An edge that moves by at most 0.5 counts as still. When only the left or top edge moves, the
    // anchor is end. When both edges on an axis move, as in a pure move, it is centre. Otherwise
    // it is start. For example, 101 + 599.5 = 700.5 is within 0.5 of 700, so the right edge is
    // still and the anchor is end.
    constexpr Rect s{100, 100, 600, 300};
    const AnchorCase cases[] = {
        {"right edge dragged", s, {100, 100, 700, 300}, Anchor::start, Anchor::start},
        {"left edge dragged", s, {50, 100, 650, 300}, Anchor::end, Anchor::start},
        {"top-left corner dragged", s, {50, 60, 650, 340}, Anchor::end, Anchor::end},
        {"bottom edge dragged", s, {100, 100, 600, 350}, Anchor::start, Anchor::start},
        {"both side edges moved", s, {80, 100, 640, 300}, Anchor::centre, Anchor::start},
        {"moved by 0.5 counts as still", s, {100.5, 99.5, 599.5, 300.5}, Anchor::start, Anchor::start},
        {"left moved 0.6, right kept within 0.5", s, {100.6, 100, 599.8, 300}, Anchor::end, Anchor::start},
        {"left moved, right moved exactly 0.5", s, {101, 100, 599.5, 300}, Anchor::end, Anchor::start},
        {"a pure move moves both edges", s, {130, 140, 600, 300}, Anchor::centre, Anchor::centre},
    };
    for (const auto& c : cases) {
        auto [horizontal, vertical] = resize_anchors(c.start, c.now);
        EXPECT_EQ(horizontal, c.horizontal) << c.name;
        EXPECT_EQ(vertical, c.vertical) << c.name;
    }
}

struct SnapCase {
    const char* name;
    Rect start;
    Anchor horizontal;
    Anchor vertical;
    Shape shape;
    Rect area;
    Rect expected;
};

TEST(SnapRect, KeepsTheAnchoredPartsThenStaysInTheArea) {
    constexpr Rect s{400, 300, 1000, 400};
    // With s at 400,300 and 1000x400: end anchors keep the bottom-right, 400 + 1000 - 900 = 500
    // and 300 + 400 - 326 = 374. Centre anchors keep the centre, 900 - 780 / 2 = 510. The result
    // is then clamped, so a ventana starting at 1700 moves to 1920 - 900 = 1020. The preset is
    // sized for the area: in 420x300, panel is 400 (the floor) by 300 - 32 = 268.
    const SnapCase cases[] = {
        {"start anchors keep the top-left", s, Anchor::start, Anchor::start, Shape::ventana, kLargeArea,
         {400, 300, 900, 326}},
        {"end anchors keep the bottom-right", s, Anchor::end, Anchor::end, Shape::ventana, kLargeArea,
         {500, 374, 900, 326}},
        {"centre anchors keep the centre", s, Anchor::centre, Anchor::centre, Shape::tira, kLargeArea,
         {510, 422, 780, 156}},
        {"mixed", s, Anchor::end, Anchor::start, Shape::panel, kLargeArea, {960, 300, 440, 640}},
        {"pushed back inside", {1700, 900, 200, 100}, Anchor::start, Anchor::start, Shape::ventana, kLargeArea,
         {1020, 714, 900, 326}},
        {"preset of a small area", {0, 0, 100, 100}, Anchor::start, Anchor::start, Shape::panel, {0, 0, 420, 300},
         {0, 0, 400, 268}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snap_rect(c.start, c.horizontal, c.vertical, c.shape, c.area), c.expected) << c.name;
    }
}

struct PickCase {
    const char* name;
    Rect rect;
    std::vector<Rect> areas;
    std::optional<Rect> expected;
};

TEST(PickWorkArea, LargestOverlapWinsAndTheLaterOneOnATie) {
    constexpr Rect left{-1920, 0, 1920, 1040};
    constexpr Rect primary{0, 0, 1920, 1040};
    constexpr Rect right{1920, 0, 1280, 984};
    // The overlap is the shared area. Shared edges have zero overlap and never count, and neither
    // does a rect of zero width. A rect at 1720 that is 400 wide shares 200x120 with both primary
    // and right, and the area listed later wins.
    const PickCase cases[] = {
        {"inside one", {100, 100, 400, 120}, {primary, right}, primary},
        {"mostly on the right one", {1800, 100, 400, 120}, {primary, right}, right},
        {"mostly on the left one", {-300, 100, 400, 120}, {left, primary}, left},
        {"an exact tie goes to the later area", {1720, 100, 400, 120}, {primary, right}, right},
        {"the tie the other way round", {1720, 100, 400, 120}, {right, primary}, primary},
        {"touching an edge is no overlap", {-400, 100, 400, 120}, {primary}, std::nullopt},
        {"on no monitor", {5000, 5000, 400, 120}, {left, primary, right}, std::nullopt},
        {"no areas", {100, 100, 400, 120}, {}, std::nullopt},
        {"an empty rect overlaps nothing", {100, 100, 0, 120}, {primary}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pick_work_area(c.rect, c.areas), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orlavo::overlay_resize
