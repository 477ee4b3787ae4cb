// report_screenshot from the pages: the data URL, the size limit, no image, both guards, and the bound on a
// webview that never completes its picture.

#include <gtest/gtest.h>

#include "capture/png_image.hpp"
#include "capture/report_screenshot.hpp"
#include "capture/support/png_fixtures.hpp"
#include "language/support/language_world.hpp"
#include "util/base64.hpp"

namespace orlavo::capture {
namespace {

using framework::Json;
using framework::Result;
using testing::Bytes;
using testing::LanguageWorld;

// The answer expected for a picture that fits and is within the limit: the PNG bytes unchanged,
// base64-encoded after the data URL prefix.
Result<Json> data_url(const Bytes& png) {
    return Json("data:image/png;base64," + util::base64_encode(png));
}

Result<Json> error(std::string_view text) { return std::unexpected(std::string(text)); }

TEST(ReportScreenshot, AnswersTheFittedPictureAsADataUrl) {
    LanguageWorld world;
    Bytes small = testing::solid_png(1200, 800);
    world.backend().script_snapshot(small);
    // 1200 x 800 already fits, so the answer carries the scripted bytes unchanged.
    EXPECT_EQ(world.call("main", "report_screenshot"), data_url(small));

    world.backend().script_snapshot(testing::solid_png(2880, 1800));
    // Fitting a picture of this size can take longer than the command's bound in a ThreadSanitizer build on a
    // loaded machine: the fitting is asked for directly, with a bound of its own.
    main::OriginGuard admit = [](main::OriginScope) -> std::expected<void, std::string> { return {}; };
    // Calls the command directly with a guard that admits every scope and a 120 s bound.
    auto answer = report_screenshot(admit, world.app().app(), std::chrono::seconds(120));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const std::string& text = *answer;
    ASSERT_TRUE(text.starts_with("data:image/png;base64,")) << text.substr(0, 40);
    // 22 is the length of the prefix "data:image/png;base64,".
    auto png = util::base64_decode(std::string_view(text).substr(22));
    ASSERT_TRUE(png.has_value());
    auto image = decode_png(*png);
    ASSERT_TRUE(image.has_value()) << image.error();
    // 2880 x 1800 halves exactly to the 1440 x 900 box.
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(1440u, 900u));
}

TEST(ReportScreenshot, TheLimitIsOnThePngBytes) {
    LanguageWorld world;
    // 5'242'880 bytes is 5 x 1024 x 1024, the largest size accepted; one byte more is refused.
    Bytes at_limit = testing::padded_png(testing::solid_png(100, 100), 5'242'880);
    world.backend().script_snapshot(at_limit);
    EXPECT_EQ(world.call("main", "report_screenshot"), data_url(at_limit));

    world.backend().script_snapshot(testing::padded_png(testing::solid_png(100, 100), 5'242'881));
    EXPECT_EQ(world.call("main", "report_screenshot"), error("The screenshot exceeds 5 MB."));
    world.app().set_language("es");
    // The same refusal follows the app's language.
    EXPECT_EQ(world.call("main", "report_screenshot"), error("La captura supera los 5 MB."));
}

TEST(ReportScreenshot, EveryCaptureFailureIsNoImage) {
    LanguageWorld world;
    const std::pair<const char*, framework::Result<Bytes>> cases[] = {
        {"engine error", std::unexpected(std::string("the web process crashed"))},
        {"no bytes", Bytes{}},
        {"undecodable", Bytes{1, 2, 3, 4}},
        {"too many pixels", testing::header_only_png(20000, 20000)},
    };
    // Engine errors, empty, undecodable and oversized pictures all end in the one no-image
    // message.
    for (const auto& [name, scripted] : cases) {
        world.backend().script_snapshot(scripted);
        EXPECT_EQ(world.call("main", "report_screenshot"), error("Could not capture the screen.")) << name;
    }
    world.app().set_language("es");
    EXPECT_EQ(world.call("main", "report_screenshot"), error("No se pudo capturar la pantalla."));
}

TEST(ReportScreenshot, TheOverlayIsRefusedBeforeAnyCapture) {
    LanguageWorld world;
    // nullopt scripts a snapshot that never completes, so a capture that had started would stay
    // held.
    world.backend().script_snapshot(std::nullopt);
    EXPECT_EQ(world.call("overlay", "report_screenshot"), error("Unauthorized origin."));
    // No snapshot is held, which shows the guard refused before any capture began.
    EXPECT_EQ(world.backend().held_snapshots(), 0u);
}

TEST(ReportScreenshot, APageThatNavigatedAwayDuringTheCaptureGetsTheRefusal) {
    LanguageWorld world;
    world.backend().script_snapshot(std::nullopt);
    auto pending = world.backend().invoke("main", "report_screenshot");
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return world.backend().held_snapshots() == 1; }));
    // Navigating away mid-capture changes the page's origin, so the guard, run again once the
    // picture arrives, refuses it.
    world.app().show("main", "https://elsewhere.example/");
    ASSERT_EQ(world.backend().answer_held_snapshots(testing::solid_png(10, 10)), Result<std::size_t>(1));
    EXPECT_EQ(pending.wait(), std::optional(error("Unauthorized origin.")));
}

// The engine never completes: the command answers no image once the bound has passed.
TEST(ReportScreenshot, APictureThatNeverComesEndsAsNoImageWithinTheBound) {
    LanguageWorld world;
    world.backend().script_snapshot(std::nullopt);
    int guard_calls = 0;
    main::OriginGuard admit = [&](main::OriginScope scope) -> std::expected<void, std::string> {
        EXPECT_EQ(scope, main::OriginScope::main_window);
        ++guard_calls;
        return {};
    };
    // A 50 ms bound against a snapshot that never completes forces the timeout path.
    auto answer = report_screenshot(admit, world.app().app(), std::chrono::milliseconds(50));
    EXPECT_EQ(answer, framework::Result<std::string>(std::unexpected(std::string("Could not capture the screen."))));
    // The guard runs once before the capture and once after it ends, even when it ends by the
    // bound.
    EXPECT_EQ(guard_calls, 2);
    EXPECT_EQ(world.backend().held_snapshots(), 1u);
    // A late picture finds nobody waiting.
    EXPECT_EQ(world.backend().answer_held_snapshots(testing::solid_png(10, 10)), Result<std::size_t>(1));
}

}  // namespace
}  // namespace orlavo::capture
