#pragma once
// The splash window's navigation filter: only the embedded pages may load there.

#include "util/url.hpp"

namespace orlavo::main {

// True when the URL is one of the embedded pages: the framework's scheme and its host for embedded pages
// ("orlavo://localhost/..."). Other schemes with that host (a local web server) are not.
bool is_app_local_url(const util::Url& url);

}  // namespace orlavo::main
