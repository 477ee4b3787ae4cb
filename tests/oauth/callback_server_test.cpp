// The loopback callback server on real sockets: hostile clients, the real callback after them, the time-out
// on the manual clock, a trickling client, and the end of an attempt while a request is in progress.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/headless/headless_backend.hpp"

#include "oauth/callback_response.hpp"
#include "oauth/support/sign_in_world.hpp"

namespace orlavo::oauth {
namespace {

using framework::Json;
using framework::Result;
using testing::http_exchange;
using testing::get_request;
using testing::kNonce;
using testing::SignInWorld;

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string callback_target(const std::string& query) { return "/auth/callback?nonce=" + std::string(kNonce) + query; }

// How many connections wait in the accept queue of the loopback listener on `port`, from the kernel's
// socket table (a listening socket's receive-queue column counts them); none when no listener is found.
std::optional<int> waiting_connections(std::uint16_t port) {
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues;
        fields >> slot >> local_address >> remote_address >> state >> queues;
        if (local_address == local && state == "0A") return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

// Sends the request one byte per write.
std::string exchange_bytewise(std::uint16_t port, const std::string& request) {
    auto stream = platform::TcpStream::connect(port, std::chrono::seconds(10));
    if (!stream) return "connect failed";
    (void)stream->set_read_timeout(std::chrono::seconds(20));
    for (char byte : request) (void)stream->send_all(std::string_view(&byte, 1));
    stream->shutdown_write();
    auto answer = stream->read_to_end(1 << 20);
    return answer ? *answer : "read failed";
}

// Opens and drops `count` connections without sending a byte, then makes one full exchange so that the
// server has taken them all before the next batch.
void open_and_drop(std::uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
        auto stream = platform::TcpStream::connect(port, std::chrono::seconds(10));
        ASSERT_TRUE(stream.has_value()) << "connection " << i;
    }
    ASSERT_EQ(status_line(http_exchange(port, get_request(port, "/favicon.ico"))), "HTTP/1.1 404 Not Found");
}

TEST(CallbackServer, KeepsServingThroughHostileRequestsAndThenAcceptsTheRealCallback) {
    SignInWorld world;
    const auto port = world.port();
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    ::testing::internal::CaptureStderr();

    struct Hostile {
        const char* name;
        std::string request;
        const char* status;
    };
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Exactly 16,384 bytes without a blank line: read to the cap and judged on what arrived (a wrong nonce).
    std::string capped = "GET /auth/callback?nonce=" + std::string(32, 'e') + "&code=x HTTP/1.1\r\n" + host + "X: ";
    capped += std::string(16384 - capped.size(), 'a');
    const std::vector<Hostile> mix = {
        {"favicon", get_request(port, "/favicon.ico"), "HTTP/1.1 404 Not Found"},
        {"wrong nonce", get_request(port, "/auth/callback?nonce=" + std::string(32, 'f') + "&code=stolen"),
         "HTTP/1.1 400 Bad Request"},
        {"repeated nonce", get_request(port, callback_target("&nonce=" + std::string(kNonce) + "&code=x")),
         "HTTP/1.1 400 Bad Request"},
        {"rebinding host", "GET " + callback_target("&code=x") + " HTTP/1.1\r\nHost: attacker.example:" +
                               std::to_string(port) + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"post", "POST " + callback_target("&code=x") + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"code and error", get_request(port, callback_target("&code=x&error=access_denied")), "HTTP/1.1 400 Bad Request"},
        {"code too long", get_request(port, callback_target("&code=" + std::string(4097, 'c'))), "HTTP/1.1 400 Bad Request"},
        {"head at the cap", capped, "HTTP/1.1 400 Bad Request"},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\xff\r\n\r\n", 16), "HTTP/1.1 404 Not Found"},
        {"empty", "", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& hostile : mix) {
        EXPECT_EQ(status_line(http_exchange(port, hostile.request)), hostile.status) << hostile.name;
    }
    EXPECT_EQ(status_line(exchange_bytewise(port, get_request(port, "/auth/callback?nonce=bad&code=x"))),
              "HTTP/1.1 400 Bad Request");
    for (int batch = 0; batch < 10; ++batch) open_and_drop(port, 100);

    auto answer = http_exchange(port, get_request(port, callback_target("&code=the-real-code")));
    EXPECT_EQ(answer, callback_response(CallbackAnswer::valid, true));
    ASSERT_TRUE(world.settled());
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("the-real-code"), std::string::npos);
    EXPECT_EQ(logged.find("stolen"), std::string::npos);

    auto callbacks = world.callbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0]["result"], (Json{{"code", "the-real-code"}}));
    EXPECT_EQ(world.step_reasons(), std::vector<std::string>{"success"});

    // The server closed every connection first; a new sign-in still binds the port at once.
    EXPECT_EQ(world.open(), Result<Json>(nullptr));
}

TEST(CallbackServer, ProviderErrorsEndTheAttemptAndThePageFollowsTheLanguageOfTheMoment) {
    struct Case {
        const char* error;
        const char* result;
    };
    for (const Case c : {Case{"access_denied", "access_denied"}, Case{"temporarily_unavailable", "oauth_failed"}}) {
        SCOPED_TRACE(c.error);
        SignInWorld world;
        ASSERT_EQ(world.open(), Result<Json>(nullptr));
        world.world().app().set_language("es");
        EXPECT_EQ(http_exchange(world.port(), get_request(world.port(), callback_target(std::string("&error=") + c.error))),
                  callback_response(CallbackAnswer::valid, false));
        ASSERT_TRUE(world.settled());
        auto callbacks = world.callbacks();
        ASSERT_EQ(callbacks.size(), 1u);
        EXPECT_EQ(callbacks[0]["result"], (Json{{"error", c.result}}));
        EXPECT_TRUE(world.step_reasons().empty());
    }
}

TEST(CallbackServer, EndsAfterThreeHundredSecondsWithTimeoutAndNamesABadCallbackInTelemetry) {
    for (bool bad_callback : {false, true}) {
        SCOPED_TRACE(bad_callback);
        SignInWorld world;
        ASSERT_EQ(world.open(), Result<Json>(nullptr));
        // An answer shows the server has started, and with it the attempt's 300 s on the manual clock.
        EXPECT_EQ(status_line(http_exchange(world.port(), get_request(world.port(), "/"))), "HTTP/1.1 404 Not Found");
        if (bad_callback) {
            EXPECT_EQ(status_line(http_exchange(world.port(), get_request(world.port(), "/auth/callback?nonce=x&code=y"))),
                      "HTTP/1.1 400 Bad Request");
        }
        world.clock().advance(std::chrono::seconds(299));
        EXPECT_EQ(status_line(http_exchange(world.port(), get_request(world.port(), "/favicon.ico"))), "HTTP/1.1 404 Not Found");
        EXPECT_TRUE(world.callbacks().empty());
        world.clock().advance(std::chrono::seconds(1));
        ASSERT_TRUE(world.settled());
        auto callbacks = world.callbacks();
        ASSERT_EQ(callbacks.size(), 1u);
        EXPECT_EQ(callbacks[0]["result"], (Json{{"error", "timeout"}}));
        EXPECT_EQ(world.step_reasons(), std::vector<std::string>{bad_callback ? "bad_callback" : "timeout"});
        auto port_free = platform::TcpListener::listen(world.port());
        EXPECT_TRUE(port_free.has_value());
    }
}

// A client that sends one byte per manual-clock second cannot hold the server: the head ends when the
// connection's own limit passes, the answer comes, and the real callback after it is accepted.
TEST(CallbackServer, ATricklingClientIsCutOffAndTheServerGoesOn) {
    SignInWorld world;
    const auto port = world.port();
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    auto stream = platform::TcpStream::connect(port, std::chrono::seconds(10));
    ASSERT_TRUE(stream.has_value());
    (void)stream->set_read_timeout(std::chrono::milliseconds(20));
    const std::string slow = get_request(port, "/trickle/" + std::string(200, 'x'));
    std::string answer;
    char buffer[4096];
    std::size_t sent = 0;
    for (; sent < slow.size() && answer.empty(); ++sent) {
        (void)stream->send_all(std::string_view(&slow[sent], 1));
        world.clock().advance(std::chrono::seconds(1));
        for (int tries = 0; tries < 25 && answer.empty(); ++tries) {
            auto got = stream->read_some(buffer);
            if (got && *got > 0) answer.append(buffer, *got);
        }
    }
    (void)stream->set_read_timeout(std::chrono::seconds(20));
    if (auto rest = stream->read_to_end(1 << 16)) answer += *rest;
    EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found");
    EXPECT_LT(sent, 20u) << "the client was cut off only when its request ran out";

    EXPECT_EQ(http_exchange(port, get_request(port, callback_target("&code=after"))), callback_response(CallbackAnswer::valid, true));
    ASSERT_TRUE(world.settled());
    ASSERT_EQ(world.callbacks().size(), 1u);
    EXPECT_EQ(world.callbacks()[0]["result"], (Json{{"code", "after"}}));
}

TEST(CallbackServer, ARequestInProgressWhenTheAttemptEndsGetsExpiredAndThePortIsFreed) {
    SignInWorld world;
    const auto port = world.port();
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    ASSERT_EQ(status_line(http_exchange(port, get_request(port, "/favicon.ico"))), "HTTP/1.1 404 Not Found");

    auto stream = platform::TcpStream::connect(port, std::chrono::seconds(10));
    ASSERT_TRUE(stream.has_value());
    ASSERT_TRUE(stream->send_all("GET " + callback_target("&code=late")).has_value());
    // Once the server has taken the connection it is reading a head that never ends.
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return waiting_connections(port) == 0; }));
    EXPECT_EQ(world.call("oauth_cancel"), Result<Json>(nullptr));
    (void)stream->set_read_timeout(std::chrono::seconds(20));
    auto answer = stream->read_to_end(1 << 16);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, callback_response(CallbackAnswer::expired, true));

    ASSERT_TRUE(world.settled());
    EXPECT_TRUE(platform::TcpListener::listen(port).has_value());
    EXPECT_TRUE(world.callbacks().empty());
    EXPECT_TRUE(world.step_reasons().empty());
}

}  // namespace
}  // namespace orlavo::oauth
