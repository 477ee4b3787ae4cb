// overlay_set_shape through the dispatcher on the headless backend: the shape is checked before the guard,
// only the overlay page may call it, and it places the overlay as the preset of the monitor it is on.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main/check_origin.hpp"
#include "overlay/support/overlay_world.hpp"
#include "overlay_resize/set_shape.hpp"

namespace orlavo::overlay_resize {
namespace {

using framework::Json;
using framework::PhysicalPosition;
using framework::PhysicalSize;
using framework::Result;
using testing::monitor_at;
using testing::OverlayWorld;
using testing::OverlayWorldOptions;

// What the dispatcher answers, under the English interface, for any argument that names no usable
// shape.
const Result<Json> kInvalid = std::unexpected(std::string(kInvalidShapeEnglish));

// Case variants, a leading space, an empty string, an untranslated name, non-string values,
// nesting and a capitalised key are all refused. Neither window moves.
TEST(OverlaySetShape, AnythingButTheThreeNamesIsInvalidBeforeTheGuardRuns) {
    OverlayWorld world;
    const auto position = world.position("overlay");
    const auto size = world.size("overlay");
    const std::vector<Json> arguments = {
        Json::object(),                       // no "shape"
        {{"shape", nullptr}},
        {{"shape", "Tira"}},
        {{"shape", "VENTANA"}},
        {{"shape", " panel"}},
        {{"shape", ""}},
        {{"shape", "strip"}},
        {{"shape", 3}},
        {{"shape", true}},
        {{"shape", Json::array({"tira"})}},
        {{"shape", {{"shape", "tira"}}}},
        {{"Shape", "tira"}},
    };
    for (const auto& argument : arguments) {
        EXPECT_EQ(world.call("overlay", argument), kInvalid) << argument.dump();
        // The main page is refused by the guard, but the shape is judged first.
        EXPECT_EQ(world.call("main", argument), kInvalid) << argument.dump();
    }
    // Refused calls leave the overlay's physical place and size as they were.
    EXPECT_EQ(world.position("overlay"), position);
    EXPECT_EQ(world.size("overlay"), size);
}

TEST(OverlaySetShape, SpanishUserInterfaceGetsTheSpanishText) {
    // With the language set to "es", the same refusal comes back in Spanish.
    OverlayWorld world({.language = "es"});
    EXPECT_EQ(world.call("overlay", {{"shape", "Tira"}}), Result<Json>(std::unexpected(std::string(kInvalidShapeSpanish))));
}

TEST(OverlaySetShape, OnlyTheOverlayPageMayCallIt) {
    OverlayWorld world;
    const auto position = world.position("overlay");
    EXPECT_EQ(world.call("main", {{"shape", "tira"}}), Result<Json>(std::unexpected(std::string(main::kRefusalEnglish))));
    // The overlay window showing another page is no overlay page.
    world.app().show("overlay", "http://127.0.0.1:18787/index.html");
    EXPECT_EQ(world.call("overlay", {{"shape", "tira"}}), Result<Json>(std::unexpected(std::string(main::kRefusalEnglish))));
    EXPECT_EQ(world.position("overlay"), position);
}

// No overlay window exists. The guard is replaced by a stub that admits every call and records the
// scope it was asked for. "tira" passes the guard, yet the call is still refused as invalid. The
// guard is asked exactly once, for the overlay scope.
TEST(OverlaySetShape, WithoutAnOverlayTheShapeIsInvalid) {
    OverlayWorld world({.overlay = std::nullopt});
    std::vector<main::OriginScope> asked;
    const main::OriginGuard admit = [&asked](main::OriginScope scope) -> std::expected<void, std::string> {
        asked.push_back(scope);
        return {};
    };
    EXPECT_EQ(overlay_set_shape(admit, world.app().app(), Json("tira")), kInvalid);
    EXPECT_EQ(asked, std::vector<main::OriginScope>{main::OriginScope::overlay});
}

// overlay is the logical rect before the call. position and size are the physical result, read
// from the headless backend.
struct PlacementCase {
    const char* name;
    std::vector<framework::Monitor> monitors;
    Rect overlay;  // logical, where the overlay is before the call
    const char* shape;
    PhysicalPosition position;  // where it is after
    PhysicalSize size;
};

// Primary work area is 1920x1040. tira's 780-wide strip is centred: (1920 - 780) / 2 = 570. On the
// 800-wide right monitor, ventana comes out 768 wide rather than 900. At scale 1.25, ventana's
// 900x326 becomes 1125x407.5, rounded to 1125x408. At scale 2, panel's 440x640 doubles to
// 880x1280.
TEST(OverlaySetShape, PlacesThePresetOnTheMonitorTheOverlayIsOn) {
    const auto primary = monitor_at("primary", 0, 0, 1920, 1080, 1.0);
    const PlacementCase cases[] = {
        {"tira on the primary", {primary}, {100, 100, 900, 326}, "tira", {570, 820}, {780, 156}},
        {"ventana on the primary", {primary}, {100, 100, 440, 640}, "ventana", {510, 662}, {900, 326}},
        {"panel on the primary", {primary}, {100, 100, 900, 326}, "panel", {1464, 200}, {440, 640}},
        {"on a monitor left of the primary",
         {primary, monitor_at("left", -1280, 0, 1280, 1024, 1.0)},
         {-1200, 300, 900, 326}, "ventana", {-1090, 606}, {900, 326}},
        {"on a smaller monitor to the right",
         {primary, monitor_at("right", 1920, 0, 800, 600, 1.0)},
         {2000, 100, 400, 120}, "ventana", {1936, 182}, {768, 326}},
        {"on no monitor: the primary's area", {primary}, {5000, 5000, 900, 326}, "tira", {570, 820}, {780, 156}},
        {"on a scale 2 monitor: logical presets, physical pixels doubled",
         {monitor_at("primary", 0, 0, 3840, 2160, 2.0)},
         {100, 100, 900, 326}, "panel", {2928, 420}, {880, 1280}},
        {"on a scale 1.25 monitor",
         {monitor_at("primary", 0, 0, 2400, 1350, 1.25)},
         {100, 100, 900, 326}, "ventana", {638, 838}, {1125, 408}},
    };
    for (const auto& c : cases) {
        OverlayWorld world({.monitors = c.monitors, .overlay = c.overlay});
        // A successful placement answers JSON null.
        EXPECT_EQ(world.call("overlay", {{"shape", c.shape}}), Result<Json>(nullptr)) << c.name;
        EXPECT_EQ(world.position("overlay"), c.position) << c.name;
        EXPECT_EQ(world.size("overlay"), c.size) << c.name;
    }
}

}  // namespace
}  // namespace orlavo::overlay_resize
