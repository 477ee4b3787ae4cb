/*
 * Runs an account switch. A bound, healthy service returns at once. Otherwise an atomic flag
 * admits one switch at a time, a status request refuses during a meeting, the telemetry identity
 * rotates, and the service is stopped under its slot's mutex and then started again through
 * start_service. SwitchingClaim clears the flag on any exit. Runtime.account is written only after
 * a successful start, so a failed switch keeps the old binding.
 */
#include "backend/switch_account.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "backend/control_api.hpp"
#include "backend/process_control.hpp"
#include "backend/runtime.hpp"
#include "backend/start_service.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::auth {

namespace {

// Picks one of the two literals by the language flag.
std::string text(bool english, const char* in_english, const char* in_spanish) {
    return english ? in_english : in_spanish;
}

// Holds Runtime.switching for one switch and clears it however the switch ends.
class SwitchingClaim {
public:
    explicit SwitchingClaim(std::atomic<bool>& flag) : flag_(flag) {}
    SwitchingClaim(const SwitchingClaim&) = delete;
    SwitchingClaim& operator=(const SwitchingClaim&) = delete;
    // Clears without checking, because a claim is built only after this switch set the flag
    // itself.
    ~SwitchingClaim() { flag_.exchange(false); }

private:
    std::atomic<bool>& flag_;
};

// Only an object whose "active" member is the boolean true counts. A missing key, null, or the
// string "true" reads as no meeting.
bool meeting_running(const backend::Json& body) {
    if (!body.is_object()) return false;
    auto active = body.find("active");
    return active != body.end() && active->is_boolean() && active->get<bool>();
}

// A fresh anonymous id for the account, unless the record already belongs to it and has an id.
framework::Result<void> rotate_identity(telemetry::Telemetry& telemetry, const std::optional<std::string>& account) {
    const telemetry::Settings current = telemetry::consent_snapshot(telemetry);
    // Two empty optionals compare equal, so a signed-out record with an id is also left alone.
    if (current.account == account && !current.anonymousId.empty()) return {};
    auto saved = telemetry::update_consent(telemetry, [&](const telemetry::Settings& latest) {
        // Keeps only the usage and errors consents from the latest settings; every other field
        // starts from its default.
        telemetry::Settings next;
        next.usage = latest.usage;
        next.errors = latest.errors;
        next.anonymousId = telemetry::new_anonymous_id(telemetry);
        next.account = account;
        return next;
    });
    if (!saved) return std::unexpected(std::move(saved.error()));
    return {};
}

}  // namespace

framework::Result<void> switch_account_task(std::optional<std::string> account, const framework::AppHandle& app,
                                            bool english) {
    auto shell_state = app.state<Shell>();
    if (!shell_state) return std::unexpected(shell_state.error());
    auto runtime_state = app.state<backend::Runtime>();
    if (!runtime_state) return std::unexpected(runtime_state.error());
    const Shell& shell = **shell_state;
    backend::Runtime& runtime = **runtime_state;

    bool bound = false;
    {
        std::lock_guard lock(runtime.account_mutex);
        bound = runtime.account == account;
    }
    // An unhealthy service for the same account falls through to a full restart.
    if (bound && backend::check_health(shell.control_port, backend::local_token(runtime), shell.instance)) return {};

    // exchange returns the previous value, so only the caller that turned false into true
    // continues.
    if (runtime.switching.exchange(true)) {
        // The flag belongs to the switch in progress.
        return std::unexpected(text(english, "Wait for the account change to finish.",
                                    "Espera a que termine el cambio de cuenta."));
    }
    SwitchingClaim claim(runtime.switching);

    // A failed request or a non-2xx status refuses the switch, as does a service that cannot be
    // reached.
    auto status = backend::request(app, "GET", "/api/status", std::nullopt, kMeetingCheckTimeout);
    if (!status || status->status < 200 || status->status > 299) {
        return std::unexpected(text(english, "Could not check capture status.", "No se pudo comprobar la captura."));
    }
    if (meeting_running(status->body)) {
        return std::unexpected(text(english, "End the meeting before changing accounts.",
                                    "Finaliza la reunión antes de cambiar de cuenta."));
    }

    if (auto telemetry_service = app.try_state<telemetry::Telemetry>()) {
        // If the new identity cannot be saved, the switch ends before the overlay or the service
        // is touched.
        if (auto rotated = rotate_identity(*telemetry_service, account); !rotated) return rotated;
    }

    windows::close_overlay(app);

    {
        // The slot stays locked for the whole stop: nothing else may take or replace the service meanwhile.
        std::lock_guard lock(runtime.service_mutex);
        if (runtime.service) {
            if (!backend::stop_gracefully(*runtime.service, kSwitchStopSeconds, *runtime.clock)) {
                return std::unexpected(text(english, "The local service did not stop. The account was not changed.",
                                            "El servicio local no se detuvo. No se cambió la cuenta."));
            }
            runtime.service.reset();
        }
    }

    // A shutdown that ran since the stop has set Runtime.stopping, and the start then refuses: a service
    // started now would outlive the application.
    if (auto started = backend::start_service(app, account); !started) return started;

    {
        std::lock_guard lock(runtime.account_mutex);
        runtime.account = std::move(account);
    }
    return {};
}

}  // namespace orlavo::auth
