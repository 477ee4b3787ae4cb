// The splash window for real: the embedded page served under "orlavo://localhost/", localised by its
// initialisation script, centred in the work area, kept on the embedded pages by its navigation filter, and
// a screenshot that shows it (kept in <build>/gtk-screenshots/).
#ifdef ORLAVO_HAVE_GTK

#include <filesystem>

#include <gtest/gtest.h>

#include "gtk/support/gtk_app.hpp"
#include "gtk/support/xvfb.hpp"
#include "main/generated_context.hpp"
#include "main/splash_window.hpp"

namespace orlavo::gtk_testing {
namespace {

struct SplashCase {
    bool english;
    const char* lang;
    const char* headline;
    const char* status;
    const char* file;
};

void PrintTo(const SplashCase& c, std::ostream* out) { *out << c.file; }

class SplashTest : public ::testing::TestWithParam<SplashCase> {};

TEST_P(SplashTest, ShowsTheLocalisedHeadlineCentredOnTheEmbeddedPage) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    const SplashCase& c = GetParam();
    GtkApp app(main::generated_context());
    ASSERT_EQ(app.failure(), "");
    auto splash = main::open_splash_window(app.app(), c.english);
    ASSERT_TRUE(splash) << splash.error();

    auto text = app.value("splash",
                          "const h = document.querySelector('.headline');"
                          "return document.readyState === 'complete' && h ? "
                          "[document.documentElement.lang, h.textContent, "
                          "document.querySelector('.headline span').textContent, "
                          "document.querySelector('.status').textContent] : null;");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ((*text)[0], c.lang);
    EXPECT_EQ((*text)[1], c.headline);
    EXPECT_EQ((*text)[3], c.status);
    EXPECT_EQ(splash->url(), framework::Result<std::string>("orlavo://localhost/index.html"));

    // Xvfb's 1280 x 800 screen is the work area (no panels): 860 x 590 centred at (210, 105).
    EXPECT_EQ(splash->inner_size(), framework::Result<framework::PhysicalSize>(framework::PhysicalSize{860, 590}));
    EXPECT_EQ(splash->outer_position(),
              framework::Result<framework::PhysicalPosition>(framework::PhysicalPosition{210, 105}));

    // Let the fonts and the wave settle, then keep both a webview snapshot and a grab of the whole screen.
    ASSERT_TRUE(app.wait_for("splash", "await document.fonts.ready; return true;"));
    std::this_thread::sleep_for(300ms);
    auto image = app.backend().snapshot("splash");
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 860u);
    EXPECT_TRUE(has_detail(*image));
    // The page's own background, #121109, fills the top-left corner.
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
              (std::vector<std::uint8_t>{18, 17, 9, 255}));
    std::filesystem::path folder = std::filesystem::path(ORLAVO_BINARY_DIR) / "gtk-screenshots";
    std::filesystem::create_directories(folder);
    std::string png = (folder / (std::string(c.file) + ".png")).string();
    ASSERT_TRUE(write_png(*image, png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    ASSERT_TRUE(grab_screen(Xvfb::shared()->display(), (folder / (std::string(c.file) + "-screen.png")).string()));

    // Only the embedded pages may load in the splash window.
    ASSERT_TRUE(app.backend().evaluate("splash", "location.href = 'http://127.0.0.1:9/'; return true;"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(splash->url(), framework::Result<std::string>("orlavo://localhost/index.html"));
    auto still = app.backend().evaluate("splash", "return document.querySelector('.status') !== null;");
    EXPECT_EQ(still, framework::Result<framework::Json>(true));
}

TEST(SplashSettle, TheWaveStopsForGoodOnceTheMainWindowShows) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    GtkApp app(main::generated_context());
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(main::open_splash_window(app.app(), true));
    auto wave_is = [](const std::string& state) {
        return "return document.querySelector('.wave')?.dataset.state === '" + state + "';";
    };
    ASSERT_TRUE(app.wait_for("splash", wave_is("animating"), 20s));
    main::settle_splash(app.app());
    EXPECT_TRUE(app.wait_for("splash", wave_is("still")));
    // A resize would restart an unsettled wave.
    ASSERT_TRUE(app.backend().evaluate("splash", "dispatchEvent(new Event('resize')); return true;"));
    EXPECT_EQ(app.backend().evaluate("splash", wave_is("still")), framework::Result<framework::Json>(true));
}

TEST(SplashSettle, ASettleBeforeThePageHasLoadedStillHoldsTheWave) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    GtkApp app(main::generated_context());
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(main::open_splash_window(app.app(), true));
    // At once, as when the service is up before the splash's page: the window still shows its empty document.
    main::settle_splash(app.app());
    // Once the ribbon has loaded, an unsettled wave draws on its first animation frame; two frames later the
    // state tells which it is.
    auto state = app.value("splash",
                           "const img = document.querySelector('.wave img');"
                           "if (location.protocol !== 'orlavo:' || document.readyState !== 'complete' || !img.complete) "
                           "  return null;"
                           "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                           "return document.querySelector('.wave').dataset.state;",
                           20s);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state, "still");
}

INSTANTIATE_TEST_SUITE_P(Languages, SplashTest,
                         ::testing::Values(SplashCase{true, "en", "Every voice, clearer.", "Preparing Orlavo…", "splash-en"},
                                           SplashCase{false, "es", "Cada voz, más clara.", "Preparando Orlavo…",
                                                      "splash-es"}),
                         [](const auto& param_info) { return std::string(param_info.param.english ? "English" : "Spanish"); });

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
