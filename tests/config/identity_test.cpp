// Identity, icons and updater settings of the generated configuration, as this build was configured.

#include <gtest/gtest.h>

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
