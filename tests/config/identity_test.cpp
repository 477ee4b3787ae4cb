// Identity, icons and updater settings of the generated configuration, as this build was configured.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "main/generated_context.hpp"

namespace orlavo {
namespace {

TEST(GeneratedContext, Identity) {
    const auto context = main::generated_context();
    EXPECT_EQ(context.product_name, "Orlavo");
    EXPECT_EQ(context.version, "0.3.3");
    EXPECT_EQ(context.package_name, "orlavo");
    EXPECT_EQ(context.identifier, ORLAVO_TEST_STAGING ? "org.orlavo.desktop.staging" : "org.orlavo.desktop");
    EXPECT_EQ(context.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                       "icons/icon.icns", "icons/icon.ico"}));
}

TEST(GeneratedContext, EmbedsThePngIconsForTheWindows) {
    const auto context = main::generated_context();
    std::vector<std::string> paths;
    for (const auto& image : context.icon_images) paths.emplace_back(image.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"}));
    for (const auto& path : paths) {
        std::ifstream in(std::string(ORLAVO_SOURCE_DIR) + "/" + path, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(file.empty()) << path;
        EXPECT_EQ(framework::load_icon_image(context, path), file) << path;
    }
    EXPECT_EQ(framework::load_icon_image(context, "icons/icon.ico"), std::nullopt);
}

TEST(GeneratedContext, UpdaterSettingsAreTheBuildSettingsWithQuietInstallAndNothingElse) {
    const auto context = main::generated_context();
    const nlohmann::json expected = {
        {"updater",
         {{"endpoints", {ORLAVO_TEST_UPDATE_ENDPOINT}},
          {"pubkey", ORLAVO_TEST_UPDATE_PUBKEY},
          {"windows", {{"installMode", "quiet"}}}}}};
    EXPECT_EQ(context.plugins, expected);
    EXPECT_TRUE(context.plugins["updater"]["pubkey"].is_string());
}

TEST(GeneratedContext, AssetTableIsOneStaticTableThatOutlivesTheContextsThatHandItOut) {
    // A context holds only a view of the table: the view stays usable after its context is gone (the
    // sanitizer build would catch a read of a table freed with it), and every call hands out the same table.
    framework::Context holder;
    holder.assets = main::generated_context().assets;  // that context ends here
    ASSERT_FALSE(holder.assets.empty());
    EXPECT_EQ(holder.assets.data(), main::generated_context().assets.data());
    auto page = framework::load_asset(holder, "/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find("headline"), std::string::npos);
}

}  // namespace
}  // namespace orlavo
