// The control-API exchange against real loopback peers that answer scripted bytes, and how deeply an answer may nest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backend/http_request.hpp"
#include "backend/support/scripted_peer.hpp"
#include "platform/loopback_tcp.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedPeer;

// A 64-character token, sent unchanged in the "X-OV-Token" header, as
// WithoutBodyHasFourHeaderLines checks byte for byte.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Always a GET of "/api/status" with no body. The two-second default bounds the whole exchange,
// and a test may pass a shorter one.
std::optional<ControlResponse> exchange_with(ScriptedPeer& peer, std::chrono::nanoseconds timeout = 2s) {
    return http_request(peer.port(), kToken, "GET", "/api/status", std::nullopt, timeout);
}

// expected is nullopt when the answer must count as no response at all. Otherwise it holds the
// status and the parsed body.
struct AnswerCase {
    const char* name;
    std::string answer;
    std::optional<ControlResponse> expected;
};

class AnswerParsing : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerParsing, ReadsWhatThePeerSent) {
    ScriptedPeer peer(GetParam().answer);
    EXPECT_EQ(exchange_with(peer), GetParam().expected);
}

// Kept as a constant so that ConflictWithObject compares the parsed body by value.
const Json kConflict = {{"error", "a session is already active"}};

// The status is the second whitespace-separated word, with tabs or Unicode whitespace as
// separators. It must be decimal digits with an optional "+" and at most 65535. The head must end
// with a CRLF blank line; bare line feeds are refused. Head and body must be valid UTF-8. A body
// that is empty or not JSON becomes null while the status is kept. Whitespace around JSON is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerParsing,
    ::testing::Values(
        AnswerCase{"ObjectBody", "HTTP/1.1 200 OK\r\nX-A: b\r\n\r\n{\"instance\":\"i\",\"active\":false}",
                   ControlResponse{200, {{"active", false}, {"instance", "i"}}}},
        AnswerCase{"EmptyBodyIsNull", "HTTP/1.1 200 OK\r\n\r\n", ControlResponse{200, nullptr}},
        AnswerCase{"BodyNotJsonIsNull", "HTTP/1.1 500 Oops\r\n\r\n<html>error</html>", ControlResponse{500, nullptr}},
        AnswerCase{"WhitespaceAroundJson", "HTTP/1.1 201 Created\r\n\r\n \r\n[1, 2]\n ", ControlResponse{201, {1, 2}}},
        AnswerCase{"ConflictWithObject", "HTTP/1.1 409 Conflict\r\n\r\n{\"error\":\"a session is already active\"}",
                   ControlResponse{409, kConflict}},
        AnswerCase{"PlusSignedStatus", "HTTP/1.1 +200 OK\r\n\r\nnull", ControlResponse{200, nullptr}},
        AnswerCase{"StatusAtTheTop", "HTTP/1.1 65535 X\r\n\r\n1", ControlResponse{65535, 1}},
        AnswerCase{"StatusOnlyLine", "HTTP/1.1 204\r\n\r\n", ControlResponse{204, nullptr}},
        // Headers are not interpreted: a chunked body is not decoded, so it is not JSON.
        AnswerCase{"ChunkedIsNotDecoded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
                   ControlResponse{200, nullptr}},
        // Unicode whitespace separates words: a no-break space before the status.
        AnswerCase{"UnicodeSpaceSeparates", "HTTP/1.1\xC2\xA0" "200 OK\r\n\r\ntrue", ControlResponse{200, true}},
        AnswerCase{"TabsSeparate", "HTTP/1.1\t\t404\tNot Found\r\n\r\n", ControlResponse{404, nullptr}},
        AnswerCase{"StatusAboveSixteenBits", "HTTP/1.1 65536 X\r\n\r\n{}", std::nullopt},
        AnswerCase{"StatusOverflowing", "HTTP/1.1 99999999999999999999 X\r\n\r\n{}", std::nullopt},
        AnswerCase{"StatusNotDecimal", "HTTP/1.1 2OO OK\r\n\r\n{}", std::nullopt},
        AnswerCase{"StatusNegative", "HTTP/1.1 -200 OK\r\n\r\n{}", std::nullopt},
        AnswerCase{"StatusOnlyPlus", "HTTP/1.1 + OK\r\n\r\n{}", std::nullopt},
        AnswerCase{"NoStatusWord", "HTTP/1.1\r\n\r\n{}", std::nullopt},
        AnswerCase{"NoBlankLine", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}", std::nullopt},
        AnswerCase{"BareLineFeeds", "HTTP/1.1 200 OK\n\n{}", std::nullopt},
        AnswerCase{"NotUtf8InHead", "HTTP/1.1 200 \xFF\r\n\r\n{}", std::nullopt},
        AnswerCase{"NotUtf8InBody", "HTTP/1.1 200 OK\r\n\r\n\"\xC0\xAF\"", std::nullopt},
        AnswerCase{"NothingAtAll", "", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Depth opening brackets, then as many closing ones. For example, depth 3 gives "[[[]]]", arrays
// nested three levels.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(AnswerDepth, ABodyNestedDeeperThanPagesMayNestIsNotJson) {
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        std::string body;
        bool parsed;
    };
    // The object case adds one level around arrays already at the bound, so it is refused.
    // Brackets inside a string are not nesting. The head here is 19 bytes, so the last body has
    // (kMaxResponseBytes − 19) / 2 bracket pairs, the deepest nesting that still fits the largest
    // answer read.
    const std::vector<Case> cases = {
        {"arrays at the bound", nested_arrays(kMaxResponseDepth), true},
        {"arrays one level deeper", nested_arrays(kMaxResponseDepth + 1), false},
        {"an object around arrays at the bound", "{\"a\":" + nested_arrays(kMaxResponseDepth) + "}", false},
        {"brackets inside a string", "[\"" + std::string(4 * kMaxResponseDepth, '[') + "\"]", true},
        // The largest answer read, nested as deeply as its size allows: refused without building millions of levels.
        {"the largest answer nested all the way", nested_arrays((kMaxResponseBytes - head.size()) / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser is called on the bytes directly, so no peer is needed. A body nested too
        // deeply still gives a response with status 200; only its body becomes null.
        auto response = parse_control_response(head + c.body);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        if (c.parsed) {
            // The bodies have no whitespace, so a compact dump of the parsed value must equal the
            // input byte for byte.
            EXPECT_EQ(response->body.dump(), c.body);
        } else {
            EXPECT_TRUE(response->body.is_null());
        }
    }
}

// With no body, the request has no Content-Type or Content-Length. The Host line carries the
// loopback address and the peer's own port.
TEST(ControlRequest, WithoutBodyHasFourHeaderLinesAndEndsWithTheEmptyLine) {
    ScriptedPeer peer(testing::http_answer(200, "{}"));
    ASSERT_TRUE(exchange_with(peer).has_value());
    EXPECT_EQ(peer.received(), "GET /api/status HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"
                               "X-OV-Token: " + std::string(kToken) + "\r\n"
                               "Connection: close\r\n"
                               "\r\n");
}

// The body is written compactly with its keys in sorted order: "title" precedes
// "translationEnabled", the reverse of how they were built. Content-Length counts UTF-8 bytes. The
// text is 61 characters, but "ó" takes 2 bytes and each CJK character 3, so 61 + 1 + 2 + 2 = 66.
// An empty token still sends the header, with an empty value.
TEST(ControlRequest, BodyIsCompactAndItsLengthCountsBytes) {
    ScriptedPeer peer(testing::http_answer(201, "{\"id\":\"s1\"}"));
    Json body = {{"metadata", {{"translationEnabled", true}, {"title", "Reunión 東京"}}}};
    auto response = http_request(peer.port(), "", "POST", "/api/sessions", body, 2s);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 201);
    const std::string text = "{\"metadata\":{\"title\":\"Reunión 東京\",\"translationEnabled\":true}}";
    ASSERT_EQ(text.size(), 66u);  // 61 characters
    EXPECT_EQ(peer.received(), "POST /api/sessions HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"
                               "X-OV-Token: \r\n"
                               "Connection: close\r\n"
                               "Content-Type: application/json\r\n"
                               "Content-Length: 66\r\n"
                               "\r\n" + text);
}

// control_request_bytes only builds the bytes, so port 1 is never contacted. The invalid byte in
// the string becomes the replacement character instead of making serialization throw.
TEST(ControlRequest, BodyStringsThatAreNotUtf8AreReplacedNotThrown) {
    Json body = {{"name", std::string("a\xFF")}};
    std::string bytes = control_request_bytes(1, "t", "POST", "/p", body);
    EXPECT_EQ(bytes.substr(bytes.find("\r\n\r\n") + 4), "{\"name\":\"a\xEF\xBF\xBD\"}");
}

// The peer sends half a body and then neither writes nor closes. The 150 ms time-out must end the
// exchange with no response, checked to take well under three seconds.
TEST(ControlExchange, PeerThatFallsSilentMidAnswerIsNoResponse) {
    ScriptedPeer peer("HTTP/1.1 200 OK\r\n\r\n{\"instan", ScriptedPeer::Ending::fall_silent);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange_with(peer, 150ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// Refused because the listener was closed at the end of the block above. The exchange gives no
// response rather than an error.
TEST(ControlExchange, RefusedConnectionIsNoResponse) {
    std::uint16_t port;
    {
        auto listener = platform::TcpListener::listen(0);
        ASSERT_TRUE(listener.has_value());
        port = listener->port();
    }  // closed: nothing listens there now
    EXPECT_EQ(http_request(port, kToken, "GET", "/api/status", std::nullopt, 1s), std::nullopt);
}

// A listener is present, but a zero time-out still gives no response.
TEST(ControlExchange, ZeroTimeOutIsNoResponse) {
    auto listener = platform::TcpListener::listen(0);
    ASSERT_TRUE(listener.has_value());
    EXPECT_EQ(http_request(listener->port(), kToken, "GET", "/api/status", std::nullopt, 0ns), std::nullopt);
}

}  // namespace
}  // namespace orlavo::backend
