#pragma once
// Judging one request that reached the loopback callback server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/oauth.hpp"

namespace orlavo::oauth {

inline constexpr std::size_t kMaxCodeBytes = 4096;

// The parts of a request head that matter here.
struct RequestHead {
    std::optional<std::string> method;
    std::optional<std::string> target;
    std::optional<std::string> host;  // the first Host line's value, trimmed
};

// The head is everything before the first CR LF CR LF (or all of `bytes` without one), decoded as UTF-8
// with invalid sequences replaced. The method is the request line's text before its first space, the
// target what follows up to the next space; the first header line named "host" (any ASCII case, white
// space around the name ignored) gives the Host value.
RequestHead split_head(std::string_view bytes);

enum class Verdict { valid, callback_shaped, other };

struct Judgement {
    Verdict verdict = Verdict::other;
    std::optional<AttemptResult> result;  // for a valid callback
};

// A valid callback is a GET with the Host "127.0.0.1:<port>" whose target, resolved against the loopback
// redirect URL, has that URL's origin and path, no fragment, exactly the attempt's nonce, and either one
// code (1 to 4,096 bytes of 0x21..0x7E) and no error, or one error and no code. A request that fails only
// on method, Host, fragment or query is callback-shaped.
Judgement judge_request(const RequestHead& head, std::uint16_t oauth_port, std::string_view nonce);

}  // namespace orlavo::oauth
