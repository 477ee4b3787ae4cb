#include "main/app_local_url.hpp"

#include "framework/types.hpp"

namespace orlavo::main {

bool is_app_local_url(const util::Url& url) {
    if (url.scheme == framework::kAppScheme) return true;
    return url.host && *url.host == framework::kAppHost;
}

}  // namespace orlavo::main
