/*
 * Answers the local token to the main or overlay page after the origin check, reading it from the
 * registered backend runtime; a missing runtime yields its lookup error.
 */
#include "main/local_credential.hpp"

#include "backend/runtime.hpp"
#include "framework/app.hpp"
#include "main/check_origin.hpp"

namespace orlavo::main {

framework::Result<framework::Json> local_credential(const framework::Window& webview) {
    if (auto admitted = check_origin(webview, OriginScope::either); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto runtime = webview.app().state<backend::Runtime>();
    if (!runtime) return std::unexpected(runtime.error());
    return framework::Json(backend::local_token(**runtime));
}

}  // namespace orlavo::main
