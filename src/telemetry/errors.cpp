/*
 * Sends error events in two steps. capture_error checks the consent snapshot, builds the event and
 * prepares the send on the caller's thread, then hands the send to a task that posts it.
 * deliver_envelope checks consent once more just before the post.
 */
#include "telemetry/errors.hpp"

namespace orlavo::telemetry {

void capture_error(Telemetry& telemetry, std::string_view name, const Properties& properties) {
    if (!consent_snapshot(telemetry).errors) return;
    auto event = build_exception_event(telemetry.release, name, properties, std::nullopt, telemetry.clock,
                                       telemetry.random);
    auto send = send_error_event(telemetry, event);
    if (!send) return;
    // The task owns its copy of the send, and the copy's shared pointers keep the Telemetry and
    // the HTTP client alive until the post ends.
    start_send(telemetry, [send = std::move(*send)](const framework::CancelToken& cancel) {
        deliver_envelope(send, cancel);
    });
}

std::optional<PreparedSend> send_error_event(Telemetry& telemetry, const nlohmann::json& event) {
    // Consent is not checked here; capture_error checks it before, and deliver_envelope checks it
    // again before posting.
    if (!telemetry.error_target) return std::nullopt;
    auto client = http_client(telemetry);
    if (!client) return std::nullopt;
    const ErrorTarget& target = *telemetry.error_target;
    return PreparedSend{target.envelope_url, sentry_auth_header(target.public_key, telemetry.release.version),
                        make_envelope(target.dsn, event), telemetry.shared_from_this(), std::move(client)};
}

void deliver_envelope(const PreparedSend& send, const framework::CancelToken& cancel) {
    // The atomic copy of the consent, not the lock: a crash report is delivered while the crashed thread
    // may hold that lock.
    if (!send.telemetry->errors_consent.load()) return;
    HttpRequest request{send.envelope_url,
                        {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", send.auth_header}},
                        send.envelope};
    (void)send.client->post(request, [&cancel] { return cancel.is_cancelled(); });
}

}  // namespace orlavo::telemetry
