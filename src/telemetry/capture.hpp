#pragma once
// Usage events: built here, delivered by a task, only with usage consent and a usable analytics setup.

#include <memory>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "framework/async_runtime.hpp"
#include "telemetry/http_client.hpp"
#include "telemetry/properties.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::telemetry {

// The platform name sent with every usage event.
inline constexpr std::string_view platform_name = "linux";

// Records one usage event; returns at once. Without usage consent, an identity or a key nothing happens; an
// analytics host that is not https or carries credentials, or no HTTP client, becomes the error event
// "analytics_delivery_failed" with the reason "config".
void capture(Telemetry& telemetry, std::string_view event, const Properties& properties = {});

// The capture request's body: {"api_key", "distinct_id", "event", "properties"}, keys in byte order.
nlohmann::json capture_body(const Telemetry& telemetry, std::string_view event, const std::string& distinct_id,
                            const Properties& properties);

// The analytics address of a host: "/i/v0/e/" on it, when it is https without credentials.
std::optional<std::string> capture_url(std::string_view host);

// Whether an event recorded under `recorded` may still go out: usage consent holds and the record still
// names the same identity (anonymous id and account).
bool still_consented(const Settings& current, const Settings& recorded);

// Posts one event, unless as it starts the consent record no longer passes still_consented for the record
// the event was made under. No answer gives "analytics_delivery_failed" with the reason "network", a status
// outside 200..299 the reason "http"; a cancelled or withdrawn delivery records nothing. No retry.
void deliver_capture(const std::string& url, const nlohmann::json& body, const std::shared_ptr<HttpClient>& client,
                     const std::shared_ptr<Telemetry>& telemetry, const Settings& recorded,
                     const framework::CancelToken& cancel);

}  // namespace orlavo::telemetry
