// The shared HTTPS client against a real server with a throw-away authority: what the caller's callbacks throw
// never unwinds through libcurl; the transfer stops and the request fails with what was thrown.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "platform/support/temp_folder.hpp"
#include "telemetry/http_client.hpp"
#include "telemetry/support/https_server.hpp"

namespace orlavo::telemetry {
namespace {

std::shared_ptr<HttpClient> client_trusting(const testing::HttpsServer& server) {
    HttpClientOptions options;
    options.ca_file = server.ca_file().string();
    auto client = make_http_client(options);
    EXPECT_TRUE(client.has_value()) << client.error();
    return client ? *client : nullptr;
}

TEST(HttpClient, ADownloadCallbackThatThrowsFailsTheRequestWithWhatItThrew) {
    testing::HttpsServer server{"files"};
    auto www = server.ca_file().parent_path() / "www";
    std::filesystem::create_directories(www);
    testing::put_file(www / "file", std::string(100'000, 'f'));
    auto client = client_trusting(server);
    ASSERT_TRUE(client);

    struct Case {
        const char* name;
        std::function<bool(long, std::optional<std::uint64_t>)> on_response;
        std::function<bool(std::span<const std::uint8_t>)> on_body;
        std::function<bool()> cancelled;
        const char* detail;
    } cases[] = {
        {"response callback", [](long, std::optional<std::uint64_t>) -> bool { throw std::runtime_error("no room"); },
         {}, {}, "no room"},
        {"body callback out of memory", {},
         [](std::span<const std::uint8_t>) -> bool { throw std::bad_alloc(); }, {}, "out of memory"},
        {"body callback throwing no std::exception", {},
         [](std::span<const std::uint8_t>) -> bool { throw 7; }, {}, "an unknown exception"},
        {"cancellation check", {}, {}, [] () -> bool { throw std::length_error("vector::reserve"); },
         "vector::reserve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpGetRequest request;
        request.url = server.url("/file");
        request.max_bytes = 1'000'000;
        request.on_response = c.on_response;
        request.on_body = c.on_body;
        auto answered = client->get(request, c.cancelled);
        ASSERT_FALSE(answered.has_value());
        EXPECT_EQ(answered.error().failure, HttpFailure::callback_failed);
        EXPECT_EQ(answered.error().detail, c.detail);
    }
    // The client goes on serving requests.
    HttpGetRequest request;
    request.url = server.url("/file");
    request.max_bytes = 1'000'000;
    std::size_t received = 0;
    request.on_body = [&received](std::span<const std::uint8_t> chunk) {
        received += chunk.size();
        return true;
    };
    auto answered = client->get(request);
    ASSERT_TRUE(answered.has_value()) << answered.error().detail;
    EXPECT_EQ(*answered, 200);
    EXPECT_EQ(received, 100'000u);
}

TEST(HttpClient, APostWhoseCancellationCheckThrowsFails) {
    testing::HttpsServer server{"stall"};
    auto client = client_trusting(server);
    ASSERT_TRUE(client);
    std::atomic<int> calls{0};
    // The first look comes before the transfer; the next ones come from inside libcurl while the server stalls.
    auto cancelled = [&calls]() -> bool {
        if (calls.fetch_add(1) > 0) throw std::runtime_error("cancellation check failed");
        return false;
    };
    HttpRequest request;
    request.url = server.url("/e");
    request.body = "{}";
    auto answered = client->post(request, cancelled);
    ASSERT_FALSE(answered.has_value());
    EXPECT_EQ(answered.error(), HttpFailure::callback_failed);
}

}  // namespace
}  // namespace orlavo::telemetry
