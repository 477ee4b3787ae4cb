#include "backend/shutdown.hpp"

#include <optional>
#include <utility>

#include "backend/process_control.hpp"

namespace orlavo::backend {

namespace {

void stop_dev_server(platform::ChildProcess& server, platform::Clock& clock) {
    (void)server.terminate();
    const auto deadline = clock.steady_now() + kDevServerStopDeadline;
    for (;;) {
        if (clock.steady_now() >= deadline) {
            (void)server.kill();  // SIGKILL, then a wait without a limit
            return;
        }
        auto status = server.try_wait();
        if (!status || *status) return;
        clock.sleep_for(kDevServerStopPollInterval);
    }
}

}  // namespace

void shutdown(Runtime& runtime) {
    runtime.stopping.exchange(true);

    std::optional<platform::ChildProcess> server;
    {
        std::lock_guard lock(runtime.dev_server_mutex);
        server = std::exchange(runtime.dev_server, std::nullopt);
    }
    if (server) stop_dev_server(*server, *runtime.clock);

    std::optional<ServiceProcess> service;
    {
        std::lock_guard lock(runtime.service_mutex);
        service = std::exchange(runtime.service, std::nullopt);
    }
    if (service && !stop_gracefully(*service, kServiceStopSeconds, *runtime.clock)) kill_process(*service);
}

void shutdown(const framework::AppHandle& app) {
    if (!app) return;
    if (auto runtime = app.try_state<Runtime>()) shutdown(*runtime);
}

}  // namespace orlavo::backend
