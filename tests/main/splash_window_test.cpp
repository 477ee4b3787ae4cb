// The splash window's geometry, its localisation script and its navigation filter through the headless backend.

#include <gtest/gtest.h>

#include "main/localized_json.hpp"
#include "main/splash_window.hpp"
#include "main/support/main_app.hpp"

namespace orlavo::main {
namespace {

// The expected splash is at most 860x590, inset by at least 16 on every side, never below 1x1, and
// centred on the work area's origin. For example, 1920x1040 gives x = (1920-860)/2 = 530, and
// 700x500 shrinks to 668x468. For 893x623 the full size fits at (893-860)/2 = 16.5, so halves are
// kept, not rounded.
TEST(SplashGeometry, ClampsAndCentresInTheWorkArea) {
    struct Case {
        framework::LogicalRect work;
        framework::LogicalRect splash;
    };
    // A 20x10 area has no room after the insets, so the size clamps to 1x1 centred at (20-1)/2 =
    // 9.5. A negative origin is kept: -1280+210 = -1070.
    const std::vector<Case> cases = {
        {{0, 0, 1920, 1040}, {530, 225, 860, 590}},
        {{100, 50, 1920, 1040}, {630, 275, 860, 590}},
        {{0, 0, 700, 500}, {16, 16, 668, 468}},
        {{0, 0, 1440, 900}, {290, 155, 860, 590}},
        {{-1280, 0, 1280, 1024}, {-1070, 217, 860, 590}},
        {{0, 0, 20, 10}, {9.5, 4.5, 1, 1}},  // never smaller than one pixel
        {{0, 0, 891, 621}, {16, 16, 859, 589}},
        {{0, 0, 893, 623}, {16.5, 16.5, 860, 590}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splash_geometry(c.work), c.splash) << c.work.x << "," << c.work.y << " " << c.work.width << "x"
                                                     << c.work.height;
    }
}

// The full height is 40 more than the work area, so a test can tell which of the two the splash is
// placed in.
framework::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale) {
    framework::Monitor m;
    m.name = "test";
    m.position = {x, y};
    m.size = {width, height + 40};
    m.work_area_position = {x, y};
    m.work_area_size = {width, height};
    m.scale_factor = scale;
    return m;
}

// A 3840x2080 work area at scale 2.0 is 1920x1040 logical, giving 530,225. The offset monitor adds
// its origin: 16+200 and 16+100. With no monitors, the result matches the 1440x900 geometry row.
TEST(SplashWindow, UsesThePrimaryMonitorsLogicalWorkAreaOrTheFallback) {
    struct Case {
        std::vector<framework::Monitor> monitors;
        framework::LogicalSize size;
        framework::LogicalPosition position;
    };
    const std::vector<Case> cases = {
        {{monitor(0, 0, 3840, 2080, 2.0)}, {860, 590}, {530, 225}},
        {{monitor(200, 100, 700, 500, 1.0)}, {668, 468}, {216, 116}},
        {{}, {860, 590}, {290, 155}},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh application on its own headless backend.
        main::testing::PanicHookGuard hooks;
        main::testing::MainAppOptions options;
        options.monitors = c.monitors;
        main::testing::MainApp app(options);
        ASSERT_TRUE(app.start());
        auto splash = app.backend().window("splash");
        ASSERT_TRUE(splash && splash->options.inner_size && splash->options.position);
        EXPECT_EQ(*splash->options.inner_size, c.size);
        EXPECT_EQ(*splash->options.position, c.position);
    }
}

// false selects Spanish and true English. Each text is inserted as a quoted JSON literal into a
// script that runs on DOMContentLoaded.
TEST(SplashWindow, LocalisationScriptSetsTheFourTargetsFromJsonLiterals) {
    const std::string spanish =
        "document.addEventListener(\"DOMContentLoaded\", () => {\n"
        "  document.documentElement.lang = \"es\";\n"
        "  document.querySelector(\".headline\").firstChild.nodeValue = \"Cada voz, \";\n"
        "  document.querySelector(\".headline span\").textContent = \"más clara.\";\n"
        "  document.querySelector(\".status\").textContent = \"Preparando Orlavo…\";\n"
        "});\n";
    const std::string english =
        "document.addEventListener(\"DOMContentLoaded\", () => {\n"
        "  document.documentElement.lang = \"en\";\n"
        "  document.querySelector(\".headline\").firstChild.nodeValue = \"Every voice, \";\n"
        "  document.querySelector(\".headline span\").textContent = \"clearer.\";\n"
        "  document.querySelector(\".status\").textContent = \"Preparing Orlavo…\";\n"
        "});\n";
    EXPECT_EQ(splash_localization_script(false), spanish);
    EXPECT_EQ(splash_localization_script(true), english);
}

TEST(LocalizedJson, PicksTheLanguageAndEscapes) {
    EXPECT_EQ(localized_json(true, "hola", "hello"), "\"hello\"");
    EXPECT_EQ(localized_json(false, "hola", "hello"), "\"hola\"");
    EXPECT_EQ(localized_json(true, "", "say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\n\"");
    EXPECT_EQ(localized_json(false, "más…", ""), "\"más…\"");
    EXPECT_EQ(localized_json(false, std::string("a\0b", 3), ""), "\"a\\u0000b\"");
    EXPECT_EQ(localized_json(true, "", "</script>"), "\"</script>\"");
}

TEST(SplashWindow, NavigationStaysOnTheEmbeddedPages) {
    main::testing::PanicHookGuard hooks;
    main::testing::MainApp app;
    ASSERT_TRUE(app.start());
    auto& backend = app.backend();
    EXPECT_EQ(backend.navigate("splash", "https://example.com/"), framework::Result<bool>(false));
    EXPECT_EQ(backend.navigate("splash", "http://127.0.0.1:18787/"), framework::Result<bool>(false));
    EXPECT_EQ(backend.navigate("splash", "orlavo://localhost/index.html"), framework::Result<bool>(true));
    auto splash = backend.window("splash");
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->url, "orlavo://localhost/index.html");
}

}  // namespace
}  // namespace orlavo::main
