// The autostart entry (file, Exec quoting) and the trace's redaction rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/plugins/autostart.hpp"
#include "framework/redaction.hpp"
#include "framework/support/running_app.hpp"

namespace orlavo::framework {
namespace {

namespace fs = std::filesystem;

TEST(Autostart, ExecArgumentQuoting) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const Case cases[] = {
        {"/usr/bin/orlavo", "/usr/bin/orlavo"},
        {"--autostart", "--autostart"},
        {"/opt/My Apps/orlavo", "\"/opt/My Apps/orlavo\""},
        {"/opt/a\"b", "\"/opt/a\\\"b\""},
        {"/opt/$HOME/`x`", "\"/opt/\\$HOME/\\`x\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
        {"/opt/100%/o", "/opt/100%%/o"},
        {"/opt/it's", "\"/opt/it's\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartPlugin::quote_exec_argument(c.argument), c.quoted) << c.argument;
}

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
    std::string pattern = (fs::temp_directory_path() / "orlavo-autostart-XXXXXX").string();
    fs::path config = mkdtemp(pattern.data());
    AutostartOptions options;
    options.executable = "/opt/Orlavo App/orlavo";
    options.env = [config](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_CONFIG_HOME") return config.string();
        return std::nullopt;
    };
    auto plugin = std::make_shared<AutostartPlugin>(options);
    {
        orlavo::framework::testing::RunningApp app([&](Builder& b) { b.plugin(plugin); });
        EXPECT_EQ(plugin->is_enabled(), Result<bool>(false));
        EXPECT_TRUE(plugin->disable().has_value());  // nothing to remove is fine
        ASSERT_TRUE(plugin->enable().has_value());
        EXPECT_EQ(plugin->is_enabled(), Result<bool>(true));
        fs::path entry = config / "autostart" / "org.orlavo.desktop.test.desktop";
        std::ifstream in(entry);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(),
                  "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlavo\n"
                  "Exec=\"/opt/Orlavo App/orlavo\" --autostart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
        ASSERT_TRUE(plugin->enable().has_value());  // rewriting is fine
        ASSERT_TRUE(plugin->disable().has_value());
        EXPECT_EQ(plugin->is_enabled(), Result<bool>(false));
    }
    fs::remove_all(config);
}

TEST(Autostart, BackslashesAreEscapedTwiceInTheFile) {
    auto entry = AutostartPlugin::desktop_entry("Orlavo", "/opt/a\\b", {"--autostart"});
    EXPECT_NE(entry.find("Exec=\"/opt/a\\\\\\\\b\" --autostart\n"), std::string::npos) << entry;
}

TEST(Redaction, SecretNames) {
    struct Case {
        const char* name;
        bool secret;
    };
    const Case cases[] = {
        {"code", true},          {"refreshToken", true},  {"access_token", true}, {"apiKey", true},
        {"client-secret", true}, {"password", true},      {"nonce", true},        {"codeVerifier", true},
        {"X-OV-Token", true},    {"id", false},           {"keyboard", false},    {"state", false},
        {"anonymousId", false},  {"version", false},      {"error", false},       {"result", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_secret_name(c.name), c.secret) << c.name;
}

TEST(Redaction, JsonAtAnyDepth) {
    Json payload = {{"id", "o-1"}, {"result", {{"code", "AbC"}}}, {"list", {{{"token", 1}}, 2}}};
    EXPECT_EQ(redact_json(payload),
              Json({{"id", "o-1"}, {"result", {{"code", "[redacted]"}}}, {"list", {{{"token", "[redacted]"}}, 2}}}));
}

TEST(Redaction, Urls) {
    struct Case {
        const char* url;
        const char* redacted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18788/auth/callback?code=abc&nonce=n1&x=2",
         "http://127.0.0.1:18788/auth/callback?code=[redacted]&nonce=[redacted]&x=2"},
        {"https://id.example/authorize?state=s&code_challenge=c&redirect_uri=r",
         "https://id.example/authorize?state=[redacted]&code_challenge=[redacted]&redirect_uri=r"},
        {"https://site.example/#access_token=t&type=bearer", "https://site.example/#access_token=[redacted]&type=bearer"},
        {"http://user:pw@host.example/", "http://user:[redacted]@host.example/"},
        {"orlavo://localhost/index.html", "orlavo://localhost/index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.redacted) << c.url;
}

}  // namespace
}  // namespace orlavo::framework
