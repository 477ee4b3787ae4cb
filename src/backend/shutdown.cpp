#include "backend/shutdown.hpp"

#include <cstdio>
#include <mutex>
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
            kill_child(server, "the development server");
            return;
        }
        auto status = server.try_wait();
        if (!status || *status) return;
        clock.sleep_for(kDevServerStopPollInterval);
    }
}

template <class T>
std::optional<T> take(std::mutex& mutex, std::optional<T>& slot) {
    std::lock_guard lock(mutex);
    return std::exchange(slot, std::nullopt);
}

}  // namespace

void shutdown(Runtime& runtime) {
    runtime.stopping.exchange(true);

    if (auto server = take(runtime.dev_server_mutex, runtime.dev_server)) stop_dev_server(*server, *runtime.clock);

    // A start under way (of the service or of the development server) kills its child once it sees the flag;
    // a service stored before is taken from the slot below.
    if (!runtime.starts.wait_until_none(kStartSettleWait)) {
        std::fputs("[desktop] backend: a start of the speech service or the development server did not finish in "
                   "time\n",
                   stderr);
        std::fflush(stderr);
    }
    auto service = take(runtime.service_mutex, runtime.service);
    if (service && !stop_gracefully(*service, kServiceStopSeconds, *runtime.clock)) kill_process(*service);
}

void shutdown(const framework::AppHandle& app) {
    if (!app) return;
    if (auto runtime = app.try_state<Runtime>()) shutdown(*runtime);
}

}  // namespace orlavo::backend
