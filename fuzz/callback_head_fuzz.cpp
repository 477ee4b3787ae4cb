// A request that reaches the loopback sign-in callback server: its head, then the judgement on it. A valid
// callback carries one code of printable ASCII within the size limit, or one of the error texts.

#include <algorithm>

#include "fuzz_check.hpp"
#include "oauth/callback_request.hpp"

namespace {

constexpr std::uint16_t kFuzzOauthPort = 18788;
constexpr std::string_view kFuzzNonce = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto head = orlavo::oauth::split_head(orlavo::fuzz::bytes_text(data, size));
    if (head.host) {
        const std::string& host = *head.host;
        ORLAVO_FUZZ_REQUIRE(host.empty() || (host.front() != ' ' && host.back() != ' '));
    }
    const auto judgement = orlavo::oauth::judge_request(head, kFuzzOauthPort, kFuzzNonce);
    if (judgement.verdict == orlavo::oauth::Verdict::valid) {
        ORLAVO_FUZZ_REQUIRE(judgement.result.has_value());
        ORLAVO_FUZZ_REQUIRE(head.method == "GET");
        ORLAVO_FUZZ_REQUIRE(head.host == "127.0.0.1:18788");
        if (judgement.result->kind == orlavo::oauth::ResultKind::code) {
            const std::string& code = judgement.result->text;
            ORLAVO_FUZZ_REQUIRE(!code.empty() && code.size() <= orlavo::oauth::kMaxCodeBytes);
            ORLAVO_FUZZ_REQUIRE(std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x21 && c <= 0x7E; }));
        }
    } else {
        ORLAVO_FUZZ_REQUIRE(!judgement.result.has_value());
    }
    return 0;
}
