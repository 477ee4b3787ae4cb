// The origin guard as a table of calling windows and the pages they show, through the headless backend.
#include <gtest/gtest.h>

#include "backend/support/app_world.hpp"
#include "main/check_origin.hpp"

namespace orlavo::main {
namespace {

using orlavo::testing::AppWorld;

struct OriginCase {
    const char* label;
    const char* url;
    bool main_scope;     // admitted with scope 0
    bool overlay_scope;  // admitted with scope 1
    bool either_scope;   // admitted with scope 2
};

std::string describe(const OriginCase& c) { return std::string(c.label) + " showing \"" + c.url + "\""; }

// Windows and pages, without a development server (control port 18787).
const OriginCase kCases[] = {
    {"main", "http://127.0.0.1:18787/", true, false, true},
    {"main", "http://127.0.0.1:18787", true, false, true},
    {"main", "http://127.0.0.1:18787/live/prep?tab=1#top", true, false, true},
    {"main", "http://127.0.0.1:018787/index.html", true, false, true},
    {"main", "http://127.0.0.1:18787/Overlay.html", true, false, true},   // only the exact path is the overlay's
    {"main", "http://127.0.0.1:18787/overlay.html", false, false, false},  // not a main page, and not the overlay
    {"main", "http://127.0.0.1:18787/overlay.html?x=1#y", false, false, false},
    // Parsing lower-cases the scheme and host, so these are the interface origin itself.
    {"main", "HTTP://127.0.0.1:18787/", true, false, true},
    // The URL parser reads these hosts as the address 127.0.0.1: the same origin, so admitted.
    {"main", "http://127.0.0.1.:18787/", true, false, true},
    {"main", "http://0x7f.1:18787/", true, false, true},
    {"main", "http://2130706433:18787/", true, false, true},
    // Other origins, even when they reach the same service.
    {"main", "http://localhost:18787/", false, false, false},
    {"main", "http://LOCALHOST:18787/", false, false, false},
    {"main", "http://127.0.0.1:18787@evil.example/", false, false, false},
    {"main", "http://evil.example/#http://127.0.0.1:18787/", false, false, false},
    {"main", "http://127.0.0.1:18788/", false, false, false},
    {"main", "http://127.0.0.1/", false, false, false},
    {"main", "https://127.0.0.1:18787/", false, false, false},
    {"main", "ws://127.0.0.1:18787/", false, false, false},
    {"main", "http://[::1]:18787/", false, false, false},
    {"main", "http://127.0.0.2:18787/", false, false, false},
    {"main", "orlavo://localhost/index.html", false, false, false},
    {"main", "about:blank", false, false, false},
    {"main", "data:text/html,<p>hi", false, false, false},
    {"main", "http://127.0.0.1:99999/", false, false, false},  // does not parse
    {"main", "not a url", false, false, false},
    {"main", "", false, false, false},
    {"overlay", "http://127.0.0.1:18787/overlay.html", false, true, true},
    {"overlay", "http://127.0.0.1:18787/overlay.html?session=1#end", false, true, true},
    {"overlay", "HTTP://127.0.0.1:18787/overlay.html", false, true, true},
    {"overlay", "http://127.0.0.1:18787/x/../overlay.html", false, true, true},  // the parsed path is "/overlay.html"
    {"overlay", "http://127.0.0.1:18787/overlay.html/", false, false, false},
    {"overlay", "http://127.0.0.1:18787/Overlay.html", false, false, false},
    {"overlay", "http://127.0.0.1:18787/%6Fverlay.html", false, false, false},
    {"overlay", "http://127.0.0.1:18787//overlay.html", false, false, false},
    {"overlay", "http://127.0.0.1:18787/", false, false, false},
    {"overlay", "http://127.0.0.1:18787/index.html", false, false, false},
    {"overlay", "http://localhost:18787/overlay.html", false, false, false},
    {"overlay", "http://[::1]:18787/overlay.html", false, false, false},
    {"overlay", "https://127.0.0.1:18787/overlay.html", false, false, false},
    {"splash", "http://127.0.0.1:18787/", false, false, false},
    {"splash", "http://127.0.0.1:18787/overlay.html", false, false, false},
    {"overlay-menu", "http://127.0.0.1:18787/overlay.html", false, false, false},
    {"overlay-guides", "http://127.0.0.1:18787/", false, false, false},
    {"Main", "http://127.0.0.1:18787/", false, false, false},
    {"main2", "http://127.0.0.1:18787/", false, false, false},
};

class OriginChecks : public ::testing::Test {
protected:
    OriginChecks() {
        for (const char* label : {"main", "overlay", "splash", "overlay-menu", "overlay-guides", "Main", "main2"}) {
            windows_.emplace(label, world_.open_window(label, "http://127.0.0.1:18787/"));
        }
    }

    std::expected<void, std::string> check(const OriginCase& c, OriginScope scope) {
        world_.show(c.label, c.url);
        return check_origin(windows_.at(c.label), scope);
    }

    AppWorld world_;
    std::map<std::string, framework::Window> windows_;
};

TEST_F(OriginChecks, AdmitsExactlyTheMainInterfaceAndTheOverlayPage) {
    for (const auto& c : kCases) {
        EXPECT_EQ(check(c, OriginScope::main_window).has_value(), c.main_scope) << describe(c) << ", scope 0";
        EXPECT_EQ(check(c, OriginScope::overlay).has_value(), c.overlay_scope) << describe(c) << ", scope 1";
        EXPECT_EQ(check(c, OriginScope::either).has_value(), c.either_scope) << describe(c) << ", scope 2";
        // Any other scope value admits either window.
        EXPECT_EQ(check(c, static_cast<OriginScope>(200)).has_value(), c.either_scope) << describe(c) << ", scope 200";
    }
}

TEST_F(OriginChecks, RefusalIsInTheLanguageChosenAtThatMoment) {
    OriginCase refused{"overlay", "http://127.0.0.1:18787/index.html", false, false, false};
    world_.set_language("en");
    EXPECT_EQ(check(refused, OriginScope::either), std::unexpected(std::string("Unauthorized origin.")));
    world_.set_language("es");
    EXPECT_EQ(check(refused, OriginScope::either), std::unexpected(std::string("Origen no autorizado.")));
}

TEST_F(OriginChecks, WindowThatIsGoneIsRefused) {
    auto overlay = windows_.at("overlay");
    world_.show("overlay", "http://127.0.0.1:18787/overlay.html");
    ASSERT_TRUE(overlay.destroy().has_value());
    EXPECT_FALSE(check_origin(overlay, OriginScope::overlay).has_value());
    EXPECT_FALSE(check_origin(framework::Window(), OriginScope::either).has_value());
}

// With a development server the main interface is its origin, and only while its process runs.
class OriginGuardWithDevServer : public ::testing::Test {
protected:
    OriginGuardWithDevServer() : world_(orlavo::testing::kDevPort) {
        main_ = world_.open_window("main", "http://127.0.0.1:5173/");
        overlay_ = world_.open_window("overlay", "http://127.0.0.1:18787/overlay.html");
    }

    void start_dev_server() {
        platform::SpawnOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", "read x"};
        options.stdin_mode = platform::Stdio::pipe;
        auto child = platform::ChildProcess::spawn(options);
        ASSERT_TRUE(child.has_value());
        std::lock_guard lock(world_.runtime().dev_server_mutex);
        world_.runtime().dev_server.emplace(std::move(*child));
    }

    void end_dev_server() {
        std::lock_guard lock(world_.runtime().dev_server_mutex);
        world_.runtime().dev_server->close_stdin();
        ASSERT_TRUE(world_.runtime().dev_server->wait_for(std::chrono::seconds(5)).value().has_value());
    }

    AppWorld world_;
    framework::Window main_;
    framework::Window overlay_;
};

TEST_F(OriginGuardWithDevServer, MainPassesOnlyWhileTheDevServerRuns) {
    EXPECT_FALSE(check_origin(main_, OriginScope::main_window).has_value()) << "not started yet";
    start_dev_server();
    EXPECT_TRUE(check_origin(main_, OriginScope::main_window).has_value());
    EXPECT_TRUE(check_origin(main_, OriginScope::either).has_value());
    world_.show("main", "http://127.0.0.1:18787/");
    EXPECT_FALSE(check_origin(main_, OriginScope::main_window).has_value()) << "the service's origin is not the interface";
    world_.show("main", "http://127.0.0.1:5173/live");
    end_dev_server();
    EXPECT_FALSE(check_origin(main_, OriginScope::main_window).has_value());
    EXPECT_FALSE(check_origin(main_, OriginScope::either).has_value());
    EXPECT_TRUE(check_origin(overlay_, OriginScope::overlay).has_value()) << "the overlay does not depend on it";
    EXPECT_TRUE(check_origin(overlay_, OriginScope::either).has_value());
}

TEST_F(OriginGuardWithDevServer, OverlayStaysOnTheServiceOrigin) {
    start_dev_server();
    world_.show("overlay", "http://127.0.0.1:5173/overlay.html");
    EXPECT_FALSE(check_origin(overlay_, OriginScope::overlay).has_value());
}

}  // namespace
}  // namespace orlavo::main
