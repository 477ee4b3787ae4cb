#include "main/app_local_url.hpp"

#include "framework/types.hpp"

namespace orlavo::main {

bool is_app_local_url(const util::Url& url) {
    // The embedded pages' host is "localhost" here, so the host alone would also admit every local web
    // server (http://localhost:<any port>/): only our own scheme with that host serves the embedded pages.
    return url.scheme == framework::kAppScheme && url.host && *url.host == framework::kAppHost;
}

}  // namespace orlavo::main
