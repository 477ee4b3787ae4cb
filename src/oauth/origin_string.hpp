#pragma once
// The ASCII serialisation of a URL's origin.

#include <string>

#include "util/url.hpp"

namespace orlavo::oauth {

// "null" for an opaque origin (file:, data:, about:, custom schemes); otherwise scheme "://" host,
// with ":" port only when the port is not the scheme's default (an IPv6 host stays in brackets).
inline std::string origin_string(const util::Url& url) { return url.origin(); }

}  // namespace orlavo::oauth
