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
