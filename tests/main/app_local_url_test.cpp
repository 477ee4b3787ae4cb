// The splash window's navigation filter and the capability that setup adds.

#include <gtest/gtest.h>

#include "main/app_local_url.hpp"
#include "main/backend_origin_capability.hpp"
#include "main/generated_context.hpp"
#include "orlavo/config/commands.hpp"

namespace orlavo::main {
namespace {

TEST(IsAppLocalUrl, EmbeddedSchemeAndHostOnly) {
    struct Case {
        std::string url;
        bool local;
    };
    const std::vector<Case> cases = {
        {"orlavo://localhost/index.html", true},
        {"orlavo://localhost/", true},
        {"ORLAVO://localhost/menu.html", true},  // schemes parse to lower case
        {"orlavo://elsewhere/x", false},           // no embedded page is served there
        {"orlavo:opaque", false},
        {"http://localhost/index.html", false},  // a local web server on the embedded pages' host
        {"https://localhost:8443/", false},
        {"http://localhost:18787/", false},
        {"http://localhost.example.com/", false},
        {"http://sub.localhost/", false},
        {"http://127.0.0.1:18787/", false},
        {"https://example.com/index.html", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"file:///etc/passwd", false},
        {"orlavox://example.com/", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        auto url = util::parse_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(is_app_local_url(*url), c.local) << c.url;
    }
}

std::string allow_permission(std::string command) {
    for (char& c : command) {
        if (c == '_') c = '-';
    }
    return "allow-" + command;
}

TEST(BackendOriginCapability, RemoteOnlyWithTheEventSetAndEveryCommandInOrder) {
    ShellLayout layout;
    auto capability = backend_origin_capability(layout);
    EXPECT_EQ(capability.identifier, "backend-origin");
    EXPECT_TRUE(capability.description.empty());
    EXPECT_FALSE(capability.local);
    EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "overlay"}));
    EXPECT_TRUE(capability.webviews.empty());
    EXPECT_TRUE(capability.platforms.empty());
    EXPECT_EQ(capability.remote_urls, std::vector<std::string>{"http://127.0.0.1:18787/*"});
    ASSERT_EQ(capability.permissions.size(), 37u);
    EXPECT_EQ(capability.permissions[0], "core:event:default");
    ASSERT_EQ(config::commands.size(), 36u);
    for (std::size_t i = 0; i < config::commands.size(); ++i) {
        EXPECT_EQ(capability.permissions[i + 1], allow_permission(std::string(config::commands[i])));
    }
    EXPECT_EQ(capability.permissions[1], "allow-toggle-overlay");
    EXPECT_EQ(capability.permissions[35], "allow-ui-language-changed");
    EXPECT_EQ(capability.permissions[36], "allow-startup-ready");

    layout.dev_server_port = 5173;
    EXPECT_EQ(backend_origin_capability(layout).remote_urls,
              (std::vector<std::string>{"http://127.0.0.1:18787/*", "http://127.0.0.1:5173/*"}));
}

TEST(BackendOriginCapability, AdmitsEveryCommandOnlyFromTheServiceInItsWindows) {
    auto context = generated_context();
    for (bool with_dev_server : {false, true}) {
        ShellLayout layout;
        if (with_dev_server) layout.dev_server_port = 5173;
        framework::RuntimeAuthority authority(context.permissions);
        ASSERT_TRUE(authority.add_capability(backend_origin_capability(layout)));
        for (auto command : config::commands) {
            for (const char* label : {"main", "overlay"}) {
                EXPECT_TRUE(authority.check(command, label, "http://127.0.0.1:18787/overlay.html")) << command;
                EXPECT_EQ(authority.check(command, label, "http://127.0.0.1:5173/").has_value(), with_dev_server)
                    << command;
            }
            EXPECT_FALSE(authority.check(command, "splash", "http://127.0.0.1:18787/")) << command;
            EXPECT_FALSE(authority.check(command, "main", "orlavo://localhost/index.html")) << command;
            EXPECT_FALSE(authority.check(command, "main", "http://localhost:18787/")) << command;
            EXPECT_FALSE(authority.check(command, "main", "https://127.0.0.1:18787/")) << command;
        }
        for (const char* event : {"event:listen", "event:unlisten", "event:emit", "event:emit_to"}) {
            EXPECT_TRUE(authority.check(event, "main", "http://127.0.0.1:18787/")) << event;
        }
        EXPECT_FALSE(authority.check("not_a_command", "main", "http://127.0.0.1:18787/"));
    }
}

}  // namespace
}  // namespace orlavo::main
