// A whole sign-in against the stand-in service's identity provider page, with the test as the browser:
// the link from oauth_open, the provider's page, its redirect, and the callback server's answer.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "framework/headless/headless_backend.hpp"
#include "oauth/callback_response.hpp"
#include "oauth/support/sign_in_world.hpp"
#include "platform/child_process.hpp"

namespace orlavo::oauth {
namespace {

using framework::Json;
using framework::Result;
using testing::http_exchange;
using testing::get_request;

// The stand-in service on a port of its own; it ends when its standard input closes.
class StandInService {
public:
    StandInService() {
        platform::SpawnOptions options;
        // CONTROL_PORT is the port chosen in port_'s initializer, which runs before this body.
        // Standard input is a pipe, so closing it in the destructor tells the service to end.
        options.program = "/usr/bin/python3";
        options.arguments = {std::string(ORLAVO_SOURCE_DIR) + "/tools/stand-in-service/server.py"};
        options.environment = std::map<std::string, std::string>{{"CONTROL_PORT", std::to_string(port_)},
                                                                 {"OV_LOCAL_TOKEN", "t"}};
        options.stdin_mode = platform::Stdio::pipe;
        options.stdout_mode = platform::Stdio::null_device;
        options.end_group_at_exit = true;
        auto child = platform::ChildProcess::spawn(options);
        // A failed spawn is only reported here and leaves child_ empty, so the destructor does
        // nothing.
        EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().message());
        if (child) child_.emplace(std::move(*child));
    }
    ~StandInService() {
        if (!child_) return;
        child_->close_stdin();
        // The service gets 10 seconds to leave after its input closes. It is killed when the wait
        // fails or reports that the process is still running.
        if (auto ended = child_->wait_for(std::chrono::seconds(10)); !ended || !*ended) (void)child_->kill();
    }
    std::uint16_t port() const { return port_; }
    bool listening() const {
        // Each connect attempt may take up to 1 second, and the polling gives up after 30 seconds
        // in all.
        return framework::headless::HeadlessBackend::wait_until(
            [this] { return platform::TcpStream::connect(port_, std::chrono::seconds(1)).has_value(); },
            std::chrono::seconds(30));
    }

private:
    std::uint16_t port_ = testing::unused_loopback_port();
    std::optional<platform::ChildProcess> child_;
};

std::string origin_form(const std::string& url) {
    auto after_scheme = url.find("//");
    auto path = url.find('/', after_scheme + 2);
    return path == std::string::npos ? "/" : url.substr(path);
}

std::string between(const std::string& text, const std::string& start, const std::string& end) {
    auto from = text.find(start);
    if (from == std::string::npos) return "";
    from += start.size();
    return text.substr(from, text.find(end, from) - from);
}

std::string unescape_html(std::string text) {
    // Only "&amp;" is replaced, since an href holding several query keys writes its '&' separators
    // that way.
    for (std::string::size_type at; (at = text.find("&amp;")) != std::string::npos;) text.replace(at, 5, "&");
    return text;
}

TEST(StandInSignIn, TheProvidersRedirectBringsTheCodeToThePage) {
    StandInService service;
    ASSERT_TRUE(service.listening());
    testing::SignInWorld world;
    const std::string cloud = "http://127.0.0.1:" + std::to_string(service.port());
    // Replaces the cloud config that SignInWorld wrote, so the application now names the local
    // service instead of kCloudBase.
    std::ofstream(world.world().shell().backend_dir / "cloud-config.json", std::ios::trunc)
        << R"({"url": ")" << cloud << R"("})";

    std::string link = testing::sign_in_link(world.port());
    // Swaps only the base prefix for the service's origin, so the path and the redirect to the
    // world's callback port stay as sign_in_link built them.
    link.replace(0, std::string(testing::kCloudBase).size(), cloud);
    ASSERT_EQ(world.call("oauth_open", {{"url", link}}), Result<Json>(nullptr));
    // oauth_open must hand the browser exactly the link it was given, recorded once.
    ASSERT_EQ(world.world().opener().links(), std::vector<std::string>{link});

    auto page = http_exchange(service.port(), get_request(service.port(), origin_form(link)));
    // "HTTP/1.1" is 8 characters, so the 8 characters after it are the status " 200 OK\r".
    ASSERT_EQ(page.substr(8, 8), " 200 OK\r") << page;
    const std::string allow = unescape_html(between(page, "id=\"allow\" href=\"", "\""));
    ASSERT_FALSE(allow.empty()) << page;

    auto redirect = http_exchange(service.port(), get_request(service.port(), allow));
    ASSERT_NE(redirect.find(" 302 "), std::string::npos) << redirect;
    const std::string location = between(redirect, "Location: ", "\r\n");
    // rfind at position 0 is a prefix check: the provider must redirect to the world's own
    // callback port and path, with nonce as the first key.
    ASSERT_EQ(location.rfind("http://127.0.0.1:" + std::to_string(world.port()) + "/auth/callback?nonce=", 0), 0u)
        << location;

    // Replaying the redirect against the callback server must give the answer for a valid
    // callback.
    EXPECT_EQ(http_exchange(world.port(), get_request(world.port(), origin_form(location))),
              callback_response(CallbackAnswer::valid, true));
    ASSERT_TRUE(world.settled());
    auto callbacks = world.callbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    // Appending "\n" gives between an end marker even when code is the last key, so the expected
    // code is the rest of the location after "&code=".
    EXPECT_EQ(callbacks[0]["result"]["code"], between(location + "\n", "&code=", "\n"));
}

}  // namespace
}  // namespace orlavo::oauth
