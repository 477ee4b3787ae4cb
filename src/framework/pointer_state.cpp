/*
 * Reads the pointer state through the backend on the event loop. It fails early when the handle
 * holds no application.
 */
#include "framework/pointer_state.hpp"

#include "framework/app.hpp"
#include "framework/app_core.hpp"

namespace orlavo::framework {

Result<PointerState> pointer_state(const AppHandle& app) {
    if (!app) return std::unexpected(std::string("no application"));
    auto core = app.core();
    return core->on_loop<PointerState>([core]() -> Result<PointerState> { return core->backend->pointer_state(); });
}

}  // namespace orlavo::framework
