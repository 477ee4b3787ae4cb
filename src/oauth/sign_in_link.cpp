/*
 * Checks a sign-in link by parsing it, the cloud base and the loopback redirect URL, and refusing
 * at the first rule that fails, with query reading left to url_query. An accepted link comes back
 * as its serialised href plus the nonce the callback must return.
 */
#include "oauth/sign_in_link.hpp"

#include <algorithm>

#include "oauth/url_query.hpp"
#include "util/url.hpp"

namespace orlavo::oauth {

namespace {

bool fragment_is_empty(const util::Url& url) { return !url.fragment || url.fragment->empty(); }

bool is_nonce(std::string_view text) {
    // Exactly 32 characters of 0-9 and a-f; an upper-case digit such as 'A' is refused.
    return text.size() == kNonceLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool counts_as_local(const util::Url& base) {
    // The host is compared literally, the IPv6 loopback in its bracketed form.
    return base.host && (*base.host == "localhost" || *base.host == "127.0.0.1" || *base.host == "[::1]");
}

}  // namespace

std::string redirect_url(std::uint16_t oauth_port) {
    return "http://127.0.0.1:" + std::to_string(oauth_port) + std::string(kCallbackPath);
}

std::optional<AcceptedLink> accept_sign_in_link(const nlohmann::json& link, std::string_view cloud_base,
                                                std::uint16_t oauth_port) {
    if (!link.is_string()) return std::nullopt;
    const auto& text = link.get_ref<const std::string&>();
    if (text.size() > kMaxSignInLinkBytes) return std::nullopt;

    auto url = util::parse_url(text);
    auto base = util::parse_url(cloud_base);
    auto loopback = util::parse_url(redirect_url(oauth_port));
    if (!url || !base || !loopback) return std::nullopt;

    // The first redirect_to must parse before the other rules run; having more than one is only
    // refused further down.
    auto redirects = query_values(*url, "redirect_to");
    if (redirects.empty()) return std::nullopt;
    auto target = util::parse_url(redirects.front());
    if (!target) return std::nullopt;

    if (base->scheme != "https" && !(base->scheme == "http" && counts_as_local(*base))) return std::nullopt;
    if (url->origin() != base->origin()) return std::nullopt;
    if (url->path != kAuthorizePath) return std::nullopt;
    if (url_has_credentials(*url)) return std::nullopt;
    if (!fragment_is_empty(*url)) return std::nullopt;

    auto providers = query_values(*url, "provider");
    if (providers.size() != 1 || (providers[0] != "google" && providers[0] != "apple")) return std::nullopt;
    if (redirects.size() != 1) return std::nullopt;

    if (target->origin() != loopback->origin()) return std::nullopt;
    if (target->path != kCallbackPath || !fragment_is_empty(*target)) return std::nullopt;
    if (!query_is_only_nonce(*target)) return std::nullopt;
    auto nonces = query_values(*target, "nonce");
    if (nonces.size() != 1 || !is_nonce(nonces[0])) return std::nullopt;

    // The href is the parser's serialisation, not the caller's text.
    return AcceptedLink{url->href(), nonces[0]};
}

}  // namespace orlavo::oauth
