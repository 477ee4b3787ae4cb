/*
 * Builds the speech service's environment from the shell, runtime and telemetry states, spawns
 * server.py with the shell's interpreter, and waits until it is usable. The child's stdout goes to
 * a reader that signals over a readiness channel. The start then confirms with a health check
 * carrying the fresh token before it stores the process in Runtime.service under service_mutex. A
 * StartsInFlight mark and checks of Runtime.stopping before the spawn and before the store order
 * the start against shutdown. A failed wait or health check kills the child.
 */
#include "backend/start_service.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include "backend/cloud_config.hpp"
#include "backend/control_api.hpp"
#include "backend/local_token.hpp"
#include "backend/path_text.hpp"
#include "backend/process_control.hpp"
#include "backend/read_service_output.hpp"
#include "backend/runtime.hpp"
#include "backend/service_environment.hpp"
#include "backend/service_readiness.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "platform/child_process.hpp"
#include "telemetry/errors.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::backend {

namespace {

// Shared by the stopping, spawn and readiness failures, so the user sees no cause; state and
// cloud-config errors return their own texts.
std::string start_error(bool english) {
    return english ? "The local service did not start. Check the ports and Python environment."
                   : "El servicio local no inició. Comprueba los puertos y el entorno Python.";
}

platform::SpawnOptions spawn_options(const Shell& shell, EnvMap environment) {
    platform::SpawnOptions options;
    options.program = shell.python_exe;
    options.arguments = {"server.py"};
    options.environment = std::move(environment);
    options.working_folder = shell.backend_dir;
    options.stdin_mode = platform::Stdio::pipe;
    options.stdout_mode = platform::Stdio::pipe;
    // Packaged builds discard the service's stderr; development builds let it through to the
    // application's own stderr.
    options.stderr_mode = shell.packaged ? platform::Stdio::null_device : platform::Stdio::inherit;
    // The service's helpers (the audio capture) must not go on after it.
    options.end_group_at_exit = true;
    return options;
}

}  // namespace

framework::Result<void> start_service(const framework::AppHandle& app, std::optional<std::string> account_id) {
    auto shell_state = app.state<Shell>();
    if (!shell_state) return std::unexpected(shell_state.error());
    auto runtime_state = app.state<Runtime>();
    if (!runtime_state) return std::unexpected(runtime_state.error());
    const Shell& shell = **shell_state;
    Runtime& runtime = **runtime_state;
    const bool english = main::ui_is_english(shell);

    // One snapshot feeds both the cloud config and the service environment, so the two read the
    // same variables.
    const platform::Environment snapshot = runtime.environment();

    auto cloud = read_cloud_config(shell.backend_dir, snapshot);
    if (!cloud) return std::unexpected(cloud.error());

    ServiceEnvironmentInputs inputs;
    auto telemetry_service = app.try_state<telemetry::Telemetry>();
    if (telemetry_service) {
        if (auto settings = telemetry::recorded_settings_path(*telemetry_service)) {
            inputs.telemetry_config = path_to_string(*settings);
        }
        inputs.sentry_dsn = telemetry_service->sentry_dsn;
        inputs.posthog_key = telemetry_service->posthog_key;
        inputs.posthog_host = telemetry_service->posthog_host;
    }
    // A new token for every start; it is also copied into Runtime.token before the spawn and is
    // the value the health check below sends.
    inputs.token = new_local_token();
    inputs.packaged = shell.packaged;
    inputs.staging = shell.staging;
    inputs.backend_dir = shell.backend_dir;
    inputs.data_dir = shell.service_data_dir;
    inputs.account_id = std::move(account_id);
    inputs.instance = shell.instance;
    inputs.app_version = shell.app_version;
    inputs.control_port = shell.control_port;
    inputs.ws_port = shell.ws_port;
    inputs.cloud = std::move(*cloud);
    EnvMap environment = service_environment(inputs, snapshot);

    {
        std::lock_guard lock(runtime.token_mutex);
        runtime.token = inputs.token;
    }

    // A shutdown that sets Runtime.stopping from here on either finds this start counted and waits for it,
    // or is seen below, before the spawn or before the store.
    StartsInFlight::Mark in_flight(runtime.starts);
    if (runtime.stopping.load()) return std::unexpected(start_error(english));

    auto spawned = platform::ChildProcess::spawn(spawn_options(shell, std::move(environment)));
    if (!spawned) {
        if (telemetry_service) telemetry::capture_error(*telemetry_service, "backend_spawn_failed", {{"area", "backend"}});
        return std::unexpected(start_error(english));
    }

    platform::ChildProcess& child = *spawned;
    // Read before the child moves into ServiceProcess; the reader's context needs it.
    const auto pid = static_cast<std::uint32_t>(child.pid());
    auto [ready, readiness] = make_readiness_channel();
    auto output = child.take_stdout();
    auto input = child.take_stdin();
    ServiceProcess service(std::move(child), std::move(input));
    if (output) {
        start_service_reader(ReaderContext{std::move(ready), app, std::move(*output), pid, shell.control_port,
                                           !shell.packaged});
    } else {
        // Without stdout nothing could ever announce, so closing the sender ends the wait at once
        // instead of at the timeout.
        ready.close();
    }

    // Passing &runtime.stopping lets a shutdown cut the wait of up to kReadinessTimeout short;
    // only an announcement followed by a healthy answer with this launch's instance counts as
    // started.
    if (wait_for_readiness(readiness, *runtime.clock, kReadinessTimeout, &runtime.stopping) == Readiness::announced &&
        check_health(shell.control_port, inputs.token, shell.instance)) {
        std::lock_guard lock(runtime.service_mutex);
        // Once stopping is set the shutdown may have found the slot empty already: a service stored now
        // would outlive the application.
        if (!runtime.stopping.load()) {
            // Any service held in the slot before is destroyed before the new one is stored.
            runtime.service.reset();
            runtime.service.emplace(std::move(service));
            return {};
        }
    }
    // Reached after a failed wait, a failed health check or a shutdown that began meanwhile.
    kill_process(service);
    return std::unexpected(start_error(english));
}

}  // namespace orlavo::backend
