/*
 * Polls the development server on the runtime's clock, starting after one interval, and exits with
 * code 0 once it is gone, unless shutdown has begun.
 */
#include "backend/watch_dev_server.hpp"

#include "backend/dev_server.hpp"
#include "backend/runtime.hpp"

namespace orlavo::backend {

void watch_dev_server(framework::AppHandle app) {
    auto runtime = app ? app.try_state<Runtime>() : nullptr;
    if (!runtime) return;
    do {
        runtime->clock->sleep_for(kDevServerWatchInterval);
    } while (is_dev_server_running(*runtime));
    if (!runtime->stopping.load()) app.exit(0);
}

}  // namespace orlavo::backend
