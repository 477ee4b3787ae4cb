#pragma once
// Reading a URL's query as a form (application/x-www-form-urlencoded) and its credentials.

#include <string>
#include <string_view>
#include <vector>

#include "util/url.hpp"

namespace orlavo::oauth {

// Every value of `key` in the URL's query, in order: pairs split at "&" (empty pieces skipped), each at its
// first "=", "+" read as a space, percent escapes decoded, invalid UTF-8 replaced by U+FFFD; keys compared
// byte for byte after decoding. An absent query has no values.
std::vector<std::string> query_values(const util::Url& url, std::string_view key);

// True when every decoded key of the query is "nonce" (also for an absent or empty query).
bool query_is_only_nonce(const util::Url& url);

// True when the URL has a user name or a password.
bool url_has_credentials(const util::Url& url);

}  // namespace orlavo::oauth
