/*
 * Splits a URL's query into decoded name and value pairs; query_values and query_is_only_nonce
 * each split the query again on every call.
 */
#include "oauth/url_query.hpp"

#include <algorithm>
#include <utility>

#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

namespace orlavo::oauth {

namespace {

std::string form_decode(std::string_view text) {
    std::string spaced(text);
    // Plus signs become spaces before percent decoding, so an encoded %2B survives as '+':
    // "a+b%2Bc" decodes to "a b+c".
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return util::replace_invalid_utf8(util::percent_decode(spaced));
}

std::vector<std::pair<std::string, std::string>> form_pairs(const util::Url& url) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!url.query) return pairs;
    std::string_view rest = *url.query;
    // Trace of "a=1&&b": the pieces are "a=1", an empty one that is skipped, then "b".
    for (;;) {
        auto amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        if (!piece.empty()) {
            auto equals = piece.find('=');
            std::string_view name = piece.substr(0, equals);
            // A piece without '=' gets an empty value, so "b" gives ("b", ""); "=x" gives an empty
            // name.
            std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
            pairs.emplace_back(form_decode(name), form_decode(value));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return pairs;
}

}  // namespace

std::vector<std::string> query_values(const util::Url& url, std::string_view key) {
    std::vector<std::string> values;
    for (auto& [name, value] : form_pairs(url)) {
        if (name == key) values.push_back(std::move(value));
    }
    return values;
}

bool query_is_only_nonce(const util::Url& url) {
    auto pairs = form_pairs(url);
    // all_of is true on no pairs, so an absent or empty query passes.
    return std::all_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "nonce"; });
}

bool url_has_credentials(const util::Url& url) { return !url.username.empty() || !url.password.empty(); }

}  // namespace orlavo::oauth
