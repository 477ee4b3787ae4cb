/*
 * Turns the raw bytes of a loopback request into its method, target and Host, then judges them
 * against the redirect URL and the attempt's nonce. split_head accepts any bytes. judge_request
 * resolves the target against the redirect URL, so relative and absolute targets compare by origin
 * and path. Requests that reach the callback path but fail a check are told apart from all others,
 * and only a valid one carries a result.
 */
#include "oauth/callback_request.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "oauth/sign_in_link.hpp"
#include "oauth/url_query.hpp"
#include "util/ascii.hpp"
#include "util/unicode_space.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace orlavo::oauth {

namespace {

std::vector<std::string_view> split_lines(std::string_view head) {
    std::vector<std::string_view> lines;
    for (;;) {
        auto end = head.find("\r\n");
        // Without CR LF the rest is one line. An empty head still yields one empty line, so
        // front() below always exists.
        lines.push_back(head.substr(0, end));
        if (end == std::string_view::npos) return lines;
        head.remove_prefix(end + 2);
    }
}

bool is_code(std::string_view code) {
    // 0x21..0x7E excludes space and all control bytes.
    return !code.empty() && code.size() <= kMaxCodeBytes &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

}  // namespace

RequestHead split_head(std::string_view bytes) {
    auto blank = bytes.find("\r\n\r\n");
    // With no blank line, substr(0, npos) keeps all bytes.
    const std::string text = util::replace_invalid_utf8(bytes.substr(0, blank));
    auto lines = split_lines(text);

    RequestHead head;
    // With no space, method and target stay empty, and judge_request then returns other.
    std::string_view request_line = lines.front();
    if (auto space = request_line.find(' '); space != std::string_view::npos) {
        head.method = std::string(request_line.substr(0, space));
        std::string_view rest = request_line.substr(space + 1);
        // "GET /cb?x HTTP/1.1" gives "/cb?x". Without a version, find gives npos and the whole
        // rest is the target.
        head.target = std::string(rest.substr(0, rest.find(' ')));
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        if (!util::equals_ignoring_ascii_case(util::trim_unicode_space(lines[i].substr(0, colon)), "host")) continue;
        head.host = std::string(util::trim_unicode_space(lines[i].substr(colon + 1)));
        // Only the first Host line counts; later ones are ignored.
        break;
    }
    return head;
}

Judgement judge_request(const RequestHead& head, std::uint16_t oauth_port, std::string_view nonce) {
    if (!head.target) return {};
    auto base = util::parse_url(redirect_url(oauth_port));
    if (!base) return {};
    auto target = util::parse_url(*head.target, &*base);
    // A wrong origin or path gives other, so requests for unrelated paths never count as bad
    // callbacks.
    if (!target || target->origin() != base->origin() || target->path != kCallbackPath) return {};

    const Judgement shaped{Verdict::callback_shaped, std::nullopt};
    if (head.method != "GET") return shaped;
    if (head.host != "127.0.0.1:" + std::to_string(oauth_port)) return shaped;
    // A bare "#" with an empty fragment still passes.
    if (target->fragment && !target->fragment->empty()) return shaped;
    auto nonces = query_values(*target, "nonce");
    // A missing, repeated or different nonce makes the request callback-shaped.
    if (nonces.size() != 1 || nonces[0] != nonce) return shaped;

    auto codes = query_values(*target, "code");
    auto errors = query_values(*target, "error");
    if (codes.size() == 1 && errors.empty() && is_code(codes[0])) {
        return {Verdict::valid, AttemptResult{ResultKind::code, std::move(codes[0])}};
    }
    if (codes.empty() && errors.size() == 1) {
        // Any error other than access-denied becomes kErrorOauthFailed, so text from the request
        // never becomes the result.
        auto error = errors[0] == kErrorAccessDenied ? kErrorAccessDenied : kErrorOauthFailed;
        return {Verdict::valid, AttemptResult{ResultKind::error, std::string(error)}};
    }
    // Both code and error, neither, or a code that fails is_code.
    return shaped;
}

}  // namespace orlavo::oauth
