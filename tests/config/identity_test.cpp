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

TEST(GeneratedContext, EachCallBuildsTheSameValue) {
    const auto first = main::generated_context();
    const auto second = main::generated_context();
    EXPECT_EQ(first.identifier, second.identifier);
    EXPECT_EQ(first.assets.data(), second.assets.data());
    EXPECT_EQ(first.permissions.size(), second.permissions.size());
}

}  // namespace
}  // namespace orlavo
