#include "backend/dev_server_start.hpp"

#include <string>

#include "backend/dev_server.hpp"
#include "backend/port_probe.hpp"
#include "backend/process_control.hpp"
#include "backend/program_search.hpp"
#include "platform/loopback_tcp.hpp"

namespace orlavo::backend {

namespace {

bool wait_until_answering(std::uint16_t port, Runtime& runtime) {
    platform::Clock& clock = *runtime.clock;
    const auto deadline = clock.steady_now() + kDevServerStartDeadline;
    for (;;) {
        if (clock.steady_now() >= deadline) return false;
        if (!is_dev_server_running(runtime)) return false;
        if (auto stream = platform::TcpStream::connect(port, kProbeConnectTimeout)) {
            stream->close();
            return true;
        }
        clock.sleep_for(kDevServerPollInterval);
    }
}

}  // namespace

platform::SpawnOptions dev_server_command(const ShellLayout& shell, std::uint16_t port, std::filesystem::path node) {
    const auto web = shell.backend_dir / "web";
    platform::SpawnOptions options;
    options.program = std::move(node);
    options.arguments = {(web / "node_modules/vite/bin/vite.js").string(), "--host", "127.0.0.1", "--port",
                         std::to_string(port), "--strictPort"};
    options.working_folder = web;
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::inherit;
    options.stderr_mode = platform::Stdio::inherit;
    return options;
}

bool start_dev_server(const ShellLayout& shell, Runtime& runtime) {
    if (!shell.dev_server_port) return false;
    const std::uint16_t port = *shell.dev_server_port;
    if (!is_port_free(port)) return false;
    {
        // Counted as the service's start is: a shutdown that sets Runtime.stopping from here on either waits
        // until this start has stored or killed its server, or is seen before the spawn or before the store.
        StartsInFlight::Mark in_flight(runtime.starts);
        if (runtime.stopping.load()) return false;

        auto node = find_program("node", runtime.environment());
        if (!node) return false;
        auto child = platform::ChildProcess::spawn(dev_server_command(shell, port, std::move(*node)));
        if (!child) return false;
        bool stored = false;
        {
            std::lock_guard lock(runtime.dev_server_mutex);
            // Once stopping is set the shutdown may have found the slot empty already: a server stored now
            // would outlive the application.
            if (!runtime.stopping.load()) {
                runtime.dev_server.reset();
                runtime.dev_server.emplace(std::move(*child));
                stored = true;
            }
        }
        if (!stored) {
            kill_child(*child, "the development server");
            return false;
        }
    }
    // A stored server is the shutdown's to stop; the wait sees it go.
    return wait_until_answering(port, runtime);
}

}  // namespace orlavo::backend
