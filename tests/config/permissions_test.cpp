// The permission manifest and the generated command list.

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>

#include "main/generated_context.hpp"
#include "orlavo/config/commands.hpp"

namespace orlavo {
namespace {

// The 36 commands in manifest order, each beside its kebab form, which is the command with every
// underscore turned into a hyphen.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kCommands{{
    {"toggle_overlay", "toggle-overlay"},
    {"overlay_set_pinned", "overlay-set-pinned"},
    {"overlay_set_shape", "overlay-set-shape"},
    {"overlay_menu", "overlay-menu"},
    {"overlay_finish", "overlay-finish"},
    {"overlay_open_app", "overlay-open-app"},
    {"overlay_start_dragging", "overlay-start-dragging"},
    {"overlay_close", "overlay-close"},
    {"telemetry_overlay_error", "telemetry-overlay-error"},
    {"open_privacy_settings", "open-privacy-settings"},
    {"permission_status", "permission-status"},
    {"request_permission", "request-permission"},
    {"report_screenshot", "report-screenshot"},
    {"clip_start", "clip-start"},
    {"clip_stop", "clip-stop"},
    {"clip_cancel", "clip-cancel"},
    {"billing_open", "billing-open"},
    {"legal_open", "legal-open"},
    {"updates_get", "updates-get"},
    {"updates_check", "updates-check"},
    {"updates_restart", "updates-restart"},
    {"updates_download", "updates-download"},
    {"auth_read", "auth-read"},
    {"auth_write", "auth-write"},
    {"auth_clear", "auth-clear"},
    {"auth_bind", "auth-bind"},
    {"local_credential", "local-credential"},
    {"oauth_redirect_url", "oauth-redirect-url"},
    {"oauth_open", "oauth-open"},
    {"oauth_cancel", "oauth-cancel"},
    {"oauth_pending", "oauth-pending"},
    {"oauth_consumed", "oauth-consumed"},
    {"telemetry_get_consent", "telemetry-get-consent"},
    {"telemetry_set_consent", "telemetry-set-consent"},
    {"ui_language_changed", "ui-language-changed"},
    {"startup_ready", "startup-ready"},
}};

// Permissions come in pairs per command: index 2i is the allow entry and 2i+1 the deny entry, so
// overlay_set_pinned at i=1 owns entries 2 and 3, and 36 commands give 72.
TEST(PermissionManifest, HoldsAnAllowAndADenyPermissionPerCommandInOrder) {
    const auto context = main::generated_context();
    ASSERT_EQ(context.permissions.size(), 72u);
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        const auto [command, kebab] = kCommands[i];
        SCOPED_TRACE(command);
        const auto& allow = context.permissions[2 * i];
        const auto& deny = context.permissions[2 * i + 1];
        EXPECT_EQ(allow.identifier, "allow-" + std::string(kebab));
        EXPECT_EQ(allow.allow, std::vector<std::string>{std::string(command)});
        EXPECT_TRUE(allow.deny.empty());
        EXPECT_EQ(deny.identifier, "deny-" + std::string(kebab));
        EXPECT_TRUE(deny.allow.empty());
        EXPECT_EQ(deny.deny, std::vector<std::string>{std::string(command)});
    }
}

// A compile-time check: if the generated header's lists change length the build fails before the
// loop below can index past their ends.
static_assert(config::commands.size() == 36 && config::allow_permissions.size() == 36);

TEST(PermissionManifest, CommandHeaderListsTheCommandsAndTheirAllowPermissionsInOrder) {
    // The generated header must match kCommands row for row, including the allow- prefix before
    // the kebab form.
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        EXPECT_EQ(config::commands[i], kCommands[i].first);
        EXPECT_EQ(config::allow_permissions[i], "allow-" + std::string(kCommands[i].second));
    }
    // Every underscore is replaced, not only the first.
    EXPECT_EQ(config::allow_permissions[34], "allow-ui-language-changed");
}

}  // namespace
}  // namespace orlavo
