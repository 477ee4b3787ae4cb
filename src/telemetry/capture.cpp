/*
 * Builds and sends analytics events. capture checks consent, the key, the host and the client,
 * builds the JSON body, hands a delivery closure to start_send and returns at once. The closure
 * owns the URL, the body, the client, a shared reference to the Telemetry and the consent record
 * the event was made under. deliver_capture rechecks that record when the task starts, posts once,
 * and turns failures into error events through report_delivery_failure.
 */
#include "telemetry/capture.hpp"

#include "telemetry/errors.hpp"
#include "util/url.hpp"

namespace orlavo::telemetry {

namespace {

void report_delivery_failure(Telemetry& telemetry, const char* reason) {
    capture_error(telemetry, "analytics_delivery_failed", {{"area", "desktop"}, {"reason", reason}});
}

}  // namespace

std::optional<std::string> capture_url(std::string_view host) {
    auto base = util::parse_url(host);
    // A host carrying credentials is refused, so they never reach a request. A non-https host also
    // gives nullopt, which capture reports as "config".
    if (!base || base->scheme != "https" || !base->username.empty() || !base->password.empty()) {
        return std::nullopt;
    }
    auto resolved = util::parse_url("/i/v0/e/", &*base);
    if (!resolved) return std::nullopt;
    return resolved->href();
}

nlohmann::json capture_body(const Telemetry& telemetry, std::string_view event, const std::string& distinct_id,
                            const Properties& properties) {
    nlohmann::json sent = nlohmann::json::object();
    sent["$process_person_profile"] = false;
    sent["app_version"] = telemetry.release.version;
    sent["platform"] = platform_name;
    sent["area"] = "desktop";
    // Caller properties are written after app_version, platform and area and can override them.
    // environment and $geoip_disable are written after the caller's properties, so those two
    // always keep their fixed values.
    for (auto& [key, value] : filter_properties(properties)) sent[key] = std::move(value);
    sent["environment"] = telemetry.release.environment;
    sent["$geoip_disable"] = true;

    nlohmann::json body = nlohmann::json::object();
    body["api_key"] = telemetry.posthog_key;
    body["event"] = std::string(event);
    body["distinct_id"] = distinct_id;
    body["properties"] = std::move(sent);
    return body;
}

void capture(Telemetry& telemetry, std::string_view event, const Properties& properties) {
    Settings consent = consent_snapshot(telemetry);
    // Missing consent, identity or key returns silently. Only a bad host or a missing client is
    // reported.
    if (!consent.usage || consent.anonymousId.empty() || telemetry.posthog_key.empty()) return;
    auto url = capture_url(telemetry.posthog_host);
    auto client = http_client(telemetry);
    if (!url || !client) {
        report_delivery_failure(telemetry, "config");
        return;
    }
    auto body = capture_body(telemetry, event, consent.anonymousId, properties);
    start_send(telemetry, [url = std::move(*url), body = std::move(body), client = std::move(client),
                           service = telemetry.shared_from_this(),
                           recorded = std::move(consent)](const framework::CancelToken& cancel) {
        deliver_capture(url, body, client, service, recorded, cancel);
    });
}

bool still_consented(const Settings& current, const Settings& recorded) {
    return current.usage && !current.anonymousId.empty() && current.anonymousId == recorded.anonymousId &&
           current.account == recorded.account;
}

void deliver_capture(const std::string& url, const nlohmann::json& body, const std::shared_ptr<HttpClient>& client,
                     const std::shared_ptr<Telemetry>& telemetry, const Settings& recorded,
                     const framework::CancelToken& cancel) {
    // Consent may have been withdrawn, or the identity changed, between the recording and this start; a
    // change after it cancels the delivery, which was tracked before it could start.
    if (!still_consented(consent_snapshot(*telemetry), recorded)) return;
    HttpRequest request{url,
                        {{"Content-Type", "application/json"}},
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    // The predicate lets the client abandon the request once the task is cancelled.
    auto answer = client->post(request, [&cancel] { return cancel.is_cancelled(); });
    // A cancellation noticed after the post records nothing, even when the answer was good.
    if (cancel.is_cancelled()) return;
    if (!answer) {
        if (answer.error() != HttpFailure::cancelled) report_delivery_failure(*telemetry, "network");
        return;
    }
    // Any status outside 200..299, redirects included, counts as an http failure.
    if (*answer < 200 || *answer > 299) report_delivery_failure(*telemetry, "http");
}

}  // namespace orlavo::telemetry
