#pragma once
// Error events: built and wrapped in an envelope here, delivered by a task, only with error consent and an
// error target. No identity is ever part of an error event.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "framework/async_runtime.hpp"
#include "telemetry/error_event.hpp"
#include "telemetry/http_client.hpp"
#include "telemetry/properties.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::telemetry {

// One envelope ready to post.
struct PreparedSend {
    std::string envelope_url;
    std::string auth_header;  // the X-Sentry-Auth value
    std::string envelope;
    std::shared_ptr<Telemetry> telemetry;
    std::shared_ptr<HttpClient> client;
};

// Records one error event; returns at once.
void capture_error(Telemetry& telemetry, std::string_view name, const Properties& properties = {});

// The envelope and its request for an event; nothing without an error target or an HTTP client.
std::optional<PreparedSend> send_error_event(Telemetry& telemetry, const nlohmann::json& event);

// Posts the envelope when error consent still holds as it starts. The answer is not examined; failures are
// not reported and not retried.
void deliver_envelope(const PreparedSend& send, const framework::CancelToken& cancel = framework::CancelToken());

}  // namespace orlavo::telemetry
