/*
 * Reports whether the development server child is still running, either for a given runtime or for
 * the one registered with the application.
 */
#include "backend/dev_server.hpp"

namespace orlavo::backend {

bool is_dev_server_running(Runtime& runtime) {
    std::lock_guard lock(runtime.dev_server_mutex);
    if (!runtime.dev_server) return false;
    // Without a value, the exit query itself failed; with an inner value, the child has exited.
    // Both count as not running.
    auto status = runtime.dev_server->try_wait();
    return status && !status->has_value();
}

bool is_dev_server_running(const framework::AppHandle& app) {
    if (!app) return false;
    auto runtime = app.try_state<Runtime>();
    return runtime && is_dev_server_running(*runtime);
}

}  // namespace orlavo::backend
