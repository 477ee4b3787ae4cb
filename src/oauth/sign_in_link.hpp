#pragma once
// The rules a sign-in link must pass before it is opened in the browser, and the loopback address the
// identity provider sends the browser back to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlavo::oauth {

inline constexpr std::size_t kMaxSignInLinkBytes = 8192;
inline constexpr std::string_view kAuthorizePath = "/auth/v1/authorize";
inline constexpr std::string_view kCallbackPath = "/auth/callback";
inline constexpr std::size_t kNonceLength = 32;

// "http://127.0.0.1:<port>/auth/callback".
std::string redirect_url(std::uint16_t oauth_port);

struct AcceptedLink {
    std::string href;   // the link as the URL parser serialises it: what the browser is given
    std::string nonce;  // the redirect target's nonce, which the callback must bring back
    bool operator==(const AcceptedLink&) const = default;
};

// The link when it passes every rule, checked against the cloud authentication base `cloud_base`:
// a JSON string of at most 8,192 bytes; an https base (or http on localhost, 127.0.0.1 or [::1]); the
// link on the base's origin at exactly the authorize path, without credentials or a fragment, with exactly
// one provider ("google" or "apple") and exactly one redirect_to; that redirect target on the loopback
// redirect URL's origin and path, without a fragment, whose only query key is one "nonce" of 32 lower-case
// hexadecimal digits. Nothing otherwise.
std::optional<AcceptedLink> accept_sign_in_link(const nlohmann::json& link, std::string_view cloud_base,
                                                std::uint16_t oauth_port);

}  // namespace orlavo::oauth
