#pragma once
// The splash window's navigation filter: only the embedded pages may load there.

#include "util/url.hpp"

namespace orlavo::main {

// True when the URL is on the framework's scheme for embedded pages, or else its host is exactly the
// framework's host for embedded pages.
bool is_app_local_url(const util::Url& url);

}  // namespace orlavo::main
