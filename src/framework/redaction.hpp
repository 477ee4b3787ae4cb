#pragma once
// The rule that keeps secrets out of traces: a value is hidden when the name it travels under looks like
// a secret's. A name is split into words (at "_", "-", ".", blanks and lower-to-upper case changes); it is
// secret when one word, lower-cased, ends with one of: code, token, key, secret, password, passwd, nonce,
// credential, credentials, cookie, verifier, signature, authorization. In URLs the query and fragment
// parameters follow the same rule, plus the names "state" and "sig"; a password in the user information
// is hidden too.

#include <string>
#include <string_view>

#include "framework/types.hpp"

namespace orlavo::framework {

inline constexpr std::string_view kRedacted = "[redacted]";

bool is_secret_name(std::string_view name);
// A copy with the value of every object member with a secret name replaced by "[redacted]", at any depth.
Json redact_json(const Json& value);
// The URL text with secret parameter values and a user-information password replaced by "[redacted]".
std::string redact_url(std::string_view url);

}  // namespace orlavo::framework
