// The navigation filter that keeps a window on its own origin.
#include <gtest/gtest.h>

#include "backend/support/app_world.hpp"
#include "main/origin_equals.hpp"

namespace orlavo::main {
namespace {

TEST(OriginEquals, MatchesTheSerialisedOriginByteForByte) {
    auto filter = origin_equals("http://127.0.0.1:18787");
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18787/", true},
        {"http://127.0.0.1:18787/overlay.html?x#y", true},
        {"HTTP://127.0.0.1:18787/live", true},
        {"http://user:pw@127.0.0.1:18787/", true},  // user information is not part of the origin
        {"http://localhost:18787/", false},
        {"https://127.0.0.1:18787/", false},
        {"http://127.0.0.1:18788/", false},
        {"http://127.0.0.1/", false},
        {"http://[::1]:18787/", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"orlavo://localhost/index.html", false},
    };
    for (const auto& c : cases) {
        auto url = util::parse_url(c.url);
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(filter(*url), c.allowed) << c.url;
    }
    // The scheme's default port is not written, so an origin on port 80 is held without it.
    EXPECT_TRUE(origin_equals("http://127.0.0.1")(*util::parse_url("http://127.0.0.1:80/x")));
}

TEST(OriginEquals, NavigationOffTheOriginDoesNotTakePlace) {
    orlavo::testing::AppWorld world;
    auto built = world.app()
                     .window_builder("main", orlavo::testing::kServicePage)
                     .on_navigation(origin_equals("http://127.0.0.1:18787"))
                     .build();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(world.backend().navigate("main", "https://evil.example/"), framework::Result<bool>(false));
    EXPECT_EQ(world.backend().navigate("main", "http://127.0.0.1:18787/live/prep"), framework::Result<bool>(true));
    EXPECT_EQ(built->url(), framework::Result<std::string>("http://127.0.0.1:18787/live/prep"));
}

}  // namespace
}  // namespace orlavo::main
