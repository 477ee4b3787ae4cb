#pragma once
// URL parsing for checks that read the same URL one after the other.

#include <optional>
#include <string_view>

#include "util/url.hpp"

namespace orlavo::util {

// parse_url without a base, remembering the last text parsed on the calling thread: the checks of one page
// call (the permission check, the origin guard) read the same URL one after the other. The reference holds
// until the next call on the same thread.
const std::optional<Url>& parse_url_remembered(std::string_view input);

}  // namespace orlavo::util
