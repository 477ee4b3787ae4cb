// How the callback server reads a request head and judges it, and the exact bytes of its four answers.

#include <gtest/gtest.h>

#include "oauth/callback_request.hpp"
#include "oauth/callback_response.hpp"

namespace orlavo::oauth {
namespace {

constexpr std::uint16_t kPort = 18788;
// Thirty-two characters; the WrongNonce row uses 32 'f' characters, so it has the same length as
// this nonce and differs only in its value.
const std::string kNonce = "0123456789abcdef0123456789abcdef";
// Every accepting row builds on this target, so a row only appends its code or error parameter
// after "&".
const std::string kCallback = "/auth/callback?nonce=" + kNonce;

std::string request(const std::string& target, const std::string& method = "GET",
                    const std::string& headers = "Host: 127.0.0.1:18788\r\n") {
    return method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

// One table row: the raw bytes handed to split_head, the expected verdict, and the expected
// result. name becomes the gtest case name through the lambda at the end of the instantiation, so
// each name must be unique and usable as an identifier.
struct JudgeCase {
    const char* name;
    std::string bytes;
    Verdict verdict;
    // Rows that are refused leave this as nullopt, and the test then requires judge_request to
    // return no result.
    std::optional<AttemptResult> result = std::nullopt;
};

// These shorthands build the result a valid callback carries. The error text is what the judge
// reports, not always what the provider sent: "access_denied" passes through, while "server_error"
// or an empty error becomes "oauth_failed".
AttemptResult code(std::string text) { return {ResultKind::code, std::move(text)}; }
AttemptResult error(std::string text) { return {ResultKind::error, std::move(text)}; }

class Judging : public ::testing::TestWithParam<JudgeCase> {};

// Each row goes through split_head and then judge_request with the fixed port and nonce, which is
// the pairing the server uses. Verdict and result are checked separately, so a failure shows which
// of the two differs.
TEST_P(Judging, ValidCallbacksCarryTheirResultOthersAreCallbackShapedOrNotFound) {
    const auto& c = GetParam();
    auto judged = judge_request(split_head(c.bytes), kPort, kNonce);
    EXPECT_EQ(judged.verdict, c.verdict);
    EXPECT_EQ(judged.result, c.result);
}

// The rows pin exact boundaries. A code of 4096 'c' is accepted but 4097 is refused, "#" alone is
// accepted but "#y" is not, and only the first Host line counts. Bytes after the blank line are
// ignored, and a head missing the blank line is still judged. Dot segments that resolve to the
// callback path are accepted, while a trailing slash, another port, a localhost authority or an
// unparsable target yield other.
INSTANTIATE_TEST_SUITE_P(
    Cases, Judging,
    ::testing::Values(
        JudgeCase{"Code", request(kCallback + "&code=abc-123_~"), Verdict::valid, code("abc-123_~")},
        JudgeCase{"CodeOfFullLength", request(kCallback + "&code=" + std::string(4096, 'c')), Verdict::valid,
                  code(std::string(4096, 'c'))},
        JudgeCase{"PercentEncodedCode", request("/auth/callback?code=a%2Fb&nonce=" + kNonce), Verdict::valid, code("a/b")},
        JudgeCase{"AccessDenied", request(kCallback + "&error=access_denied"), Verdict::valid, error("access_denied")},
        JudgeCase{"OtherError", request(kCallback + "&error=server_error&error_description=x"), Verdict::valid,
                  error("oauth_failed")},
        JudgeCase{"EmptyError", request(kCallback + "&error="), Verdict::valid, error("oauth_failed")},
        JudgeCase{"AbsoluteForm", request("http://127.0.0.1:18788" + kCallback + "&code=x"), Verdict::valid, code("x")},
        JudgeCase{"EmptyFragment", request(kCallback + "&code=x#"), Verdict::valid, code("x")},
        JudgeCase{"HostNameInOtherCaseAndSpaced", request(kCallback + "&code=x", "GET", " hOsT :  127.0.0.1:18788 \r\n"),
                  Verdict::valid, code("x")},
        JudgeCase{"OnlyTheFirstHostCounts", request(kCallback + "&code=x", "GET",
                                                    "Hosts: x\r\nHost: 127.0.0.1:18788\r\nHost: localhost\r\n"),
                  Verdict::valid, code("x")},
        JudgeCase{"HeadWithoutBlankLine", "GET " + kCallback + "&code=x HTTP/1.1\r\nHost: 127.0.0.1:18788", Verdict::valid,
                  code("x")},
        JudgeCase{"BytesAfterTheHeadIgnored", request(kCallback + "&code=x") + "Host: evil\r\n\r\nbody", Verdict::valid,
                  code("x")},
        JudgeCase{"FirstHostWrong", request(kCallback + "&code=x", "GET", "Host: localhost:18788\r\nHost: 127.0.0.1:18788\r\n"),
                  Verdict::callback_shaped},
        JudgeCase{"WrongNonce", request("/auth/callback?nonce=" + std::string(32, 'f') + "&code=x"), Verdict::callback_shaped},
        JudgeCase{"RepeatedNonce", request(kCallback + "&nonce=" + kNonce + "&code=x"), Verdict::callback_shaped},
        JudgeCase{"NoNonce", request("/auth/callback?code=x"), Verdict::callback_shaped},
        JudgeCase{"Post", request(kCallback + "&code=x", "POST"), Verdict::callback_shaped},
        JudgeCase{"LowerCaseGet", request(kCallback + "&code=x", "get"), Verdict::callback_shaped},
        JudgeCase{"LocalhostHost", request(kCallback + "&code=x", "GET", "Host: localhost:18788\r\n"), Verdict::callback_shaped},
        JudgeCase{"HostWithoutPort", request(kCallback + "&code=x", "GET", "Host: 127.0.0.1\r\n"), Verdict::callback_shaped},
        JudgeCase{"NoHost", request(kCallback + "&code=x", "GET", ""), Verdict::callback_shaped},
        JudgeCase{"CodeAndError", request(kCallback + "&code=x&error=access_denied"), Verdict::callback_shaped},
        JudgeCase{"TwoCodes", request(kCallback + "&code=x&code=y"), Verdict::callback_shaped},
        JudgeCase{"TwoErrors", request(kCallback + "&error=a&error=b"), Verdict::callback_shaped},
        JudgeCase{"NeitherCodeNorError", request(kCallback), Verdict::callback_shaped},
        JudgeCase{"CodeTooLong", request(kCallback + "&code=" + std::string(4097, 'c')), Verdict::callback_shaped},
        JudgeCase{"EmptyCode", request(kCallback + "&code="), Verdict::callback_shaped},
        JudgeCase{"CodeWithPlus", request(kCallback + "&code=a+b"), Verdict::callback_shaped},
        JudgeCase{"CodeWithNonAscii", request(kCallback + "&code=%C3%A9"), Verdict::callback_shaped},
        JudgeCase{"Fragment", request(kCallback + "&code=x#y"), Verdict::callback_shaped},
        JudgeCase{"EmptyTarget", "GET  HTTP/1.1\r\nHost: 127.0.0.1:18788\r\n\r\n", Verdict::callback_shaped},
        JudgeCase{"DotSegmentsResolveToTheCallback", request("/x/../auth/callback?code=x&nonce=" + kNonce), Verdict::valid,
                  code("x")},
        JudgeCase{"Favicon", request("/favicon.ico"), Verdict::other},
        JudgeCase{"TrailingSlash", request("/auth/callback/?code=x&nonce=" + kNonce), Verdict::other},
        JudgeCase{"OtherPortAbsolute", request("http://127.0.0.1:18789" + kCallback + "&code=x"), Verdict::other},
        JudgeCase{"LocalhostAbsolute", request("http://localhost:18788" + kCallback + "&code=x"), Verdict::other},
        JudgeCase{"NoSpace", "GET\r\nHost: 127.0.0.1:18788\r\n\r\n", Verdict::other},
        JudgeCase{"Nothing", "", Verdict::other},
        JudgeCase{"Garbage", std::string("\x00\xff\xfe\r\n\x80 \x01", 9), Verdict::other},
        JudgeCase{"UnparsableTarget", request("http://[::1/auth/callback"), Verdict::other}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An invalid 0xFF byte in the target comes back as U+FFFD (EF BF BD). The no-break space (C2 A0)
// and the ideographic space (E3 80 80) around the host value are trimmed like ASCII spaces.
TEST(CallbackHead, InvalidUtf8IsReplacedAndWhiteSpaceAroundTheHostIsUnicodes) {
    auto head = split_head("GET /a\xff HTTP/1.1\r\nHost:\xC2\xA0" "127.0.0.1:1\xE3\x80\x80\r\n\r\n");
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "/a\xEF\xBF\xBD");
    EXPECT_EQ(head.host, "127.0.0.1:1");
    // "GET" has no space after it, so split_head sets neither the method nor the target.
    auto bare = split_head("GET");
    EXPECT_FALSE(bare.method);
    EXPECT_FALSE(bare.target);
}

// Each answer is compared byte for byte, including the order of headers and Content-Length. The
// bool picks the language of the 200 page: true gives English and false gives Spanish. The plain
// answers are English with either value, as the false-valued invalid row shows.
TEST(CallbackAnswers, AreByteExact) {
    // These header lines are shared by the three plain-text answers and sit between the status
    // line and Content-Length.
    const std::string plain = "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n";
    // 16 is the byte length of "Expired callback", which is 7 + 1 + 8.
    EXPECT_EQ(callback_response(CallbackAnswer::expired, true),
              "HTTP/1.1 410 Gone\r\n" + plain + "Content-Length: 16\r\nConnection: close\r\n\r\nExpired callback");
    EXPECT_EQ(callback_response(CallbackAnswer::invalid, false),
              "HTTP/1.1 400 Bad Request\r\n" + plain + "Content-Length: 16\r\nConnection: close\r\n\r\nInvalid callback");
    EXPECT_EQ(callback_response(CallbackAnswer::not_found, true),
              "HTTP/1.1 404 Not Found\r\n" + plain + "Content-Length: 9\r\nConnection: close\r\n\r\nNot found");

    // Only the 200 page carries Referrer-Policy and a Content-Security-Policy of default-src
    // 'none'.
    const std::string page_head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nReferrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'none'\r\nCache-Control: no-store\r\n";
    // 120 = 62 bytes of markup before the message, plus 44 bytes of the English sentence, plus 14
    // bytes of closing tags.
    EXPECT_EQ(callback_response(CallbackAnswer::valid, true),
              page_head + "Content-Length: 120\r\nConnection: close\r\n\r\n"
                          "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                          "You can return to Orlavo and close this tab.</body></html>");
    // 62 + 49 bytes of message (the ñ is two) + 14.
    EXPECT_EQ(callback_response(CallbackAnswer::valid, false),
              page_head + "Content-Length: 125\r\nConnection: close\r\n\r\n"
                          "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                          "Ya puedes volver a Orlavo y cerrar esta pestaña.</body></html>");
}

}  // namespace
}  // namespace orlavo::oauth
