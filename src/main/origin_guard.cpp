/*
 * Binds check_origin to one webview, captured by value, as a callable guard.
 */
#include "main/origin_guard.hpp"

namespace orlavo::main {

OriginGuard origin_guard(framework::Window webview) {
    return [webview = std::move(webview)](OriginScope scope) { return check_origin(webview, scope); };
}

}  // namespace orlavo::main
