// The health check and the exchange on the application's control port.
#include <gtest/gtest.h>

#include "backend/control_api.hpp"
#include "backend/support/app_world.hpp"
#include "backend/support/scripted_peer.hpp"
#include "platform/loopback_tcp.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedPeer;

// The instance this launch expects. InstanceOtherCase shows that answers must match it byte for
// byte: an uppercase copy is not healthy.
constexpr const char* kInstance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";

struct HealthCase {
    const char* name;
    std::string answer;
    bool healthy;
};

class Health : public ::testing::TestWithParam<HealthCase> {};

// A scripted loopback peer sends each answer. After the check, the peer must have finished, and
// what it received must be a GET of "/api/status" with the token in an "X-OV-Token" header.
TEST_P(Health, HealthyOnlyForStatus200AndThisLaunchsInstance) {
    ScriptedPeer peer(GetParam().answer);
    EXPECT_EQ(check_health(peer.port(), "tok", kInstance), GetParam().healthy);
    ASSERT_TRUE(peer.wait_done());
    EXPECT_TRUE(peer.received().starts_with("GET /api/status HTTP/1.1\r\n"));
    EXPECT_NE(peer.received().find("\r\nX-OV-Token: tok\r\n"), std::string::npos);
}

// Healthy needs status exactly 200 (201 fails) and a JSON object body whose "instance" member is a
// string equal to the expected one. Bytes with no blank line ending the head count as no answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, Health,
    ::testing::Values(
        HealthCase{"SameInstance", testing::http_answer(200, R"({"instance":"4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10"})"),
                   true},
        HealthCase{"InstanceMissing", testing::http_answer(200, R"({"active":false})"), false},
        HealthCase{"InstanceNotString", testing::http_answer(200, R"({"instance":42})"), false},
        HealthCase{"InstanceOtherCase", testing::http_answer(200, R"({"instance":"4B0C5B2E-8A55-4D1B-9A43-0D7C6C1F2E10"})"),
                   false},
        HealthCase{"AnotherLaunch", testing::http_answer(200, R"({"instance":"00000000-0000-4000-8000-000000000000"})"),
                   false},
        HealthCase{"Status201", testing::http_answer(201, R"({"instance":"4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10"})"),
                   false},
        HealthCase{"BodyNotObject", testing::http_answer(200, R"(["4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10"])"), false},
        HealthCase{"NoResponse", "garbage without a blank line", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Listening on port 0 lets the system pick a port. Closing the listener at the end of the block
// leaves a port where nothing listens, and the refused connection must read as unhealthy.
TEST(Health, NothingListeningIsUnhealthy) {
    std::uint16_t port;
    {
        auto listener = platform::TcpListener::listen(0);
        ASSERT_TRUE(listener.has_value());
        port = listener->port();
    }
    EXPECT_FALSE(check_health(port, "tok", kInstance));
}

// The port comes from Shell and the token from the backend runtime. Because the token is replaced
// just before the call, the header shows that the current token is sent. A 409 still comes back as
// a response with its status and parsed body, not as a failure.
TEST(ControlPortRequest, GoesToTheControlPortWithTheCurrentToken) {
    testing::AppWorld world;
    ScriptedPeer peer(testing::http_answer(409, R"({"error":"a session is already active"})"));
    world.shell().control_port = peer.port();
    {
        // The token is written under token_mutex, the lock the runtime keeps beside it.
        std::lock_guard lock(world.runtime().token_mutex);
        world.runtime().token = "fresh-token";
    }
    auto response = request(world.app(), "POST", "/api/sessions", Json{{"metadata", Json::object()}}, 20s);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 409);
    EXPECT_EQ(response->body, (Json{{"error", "a session is already active"}}));
    EXPECT_TRUE(peer.received().starts_with("POST /api/sessions HTTP/1.1\r\nHost: 127.0.0.1:" +
                                            std::to_string(peer.port()) + "\r\nX-OV-Token: fresh-token\r\n"));
}

}  // namespace
}  // namespace orlavo::backend
