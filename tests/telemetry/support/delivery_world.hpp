#pragma once
// A telemetry service whose analytics host and error target are a real HTTPS test server.

#include <chrono>
#include <memory>
#include <string>

#include "telemetry/support/https_server.hpp"
#include "telemetry/support/telemetry_world.hpp"

namespace orlavo::testing {

struct DeliveryWorld {
    // analytics_host: empty for the server itself.
    explicit DeliveryWorld(const std::string& mode = "200", std::string analytics_host = "",
                           std::chrono::milliseconds timeout = std::chrono::seconds(5), bool usage = true,
                           bool errors = true);
    // Stops the telemetry's sends before the server and the world's clock and random source go.
    ~DeliveryWorld();
    DeliveryWorld(const DeliveryWorld&) = delete;
    DeliveryWorld& operator=(const DeliveryWorld&) = delete;

    // Waits until every tracked send has finished, including sends that finished sends started.
    void settle() const;
    // The third line of an envelope, parsed.
    static nlohmann::json envelope_event(const nlohmann::json& request);

    TelemetryWorld world;
    HttpsServer server;
    std::shared_ptr<telemetry::Telemetry> telemetry;
};

}  // namespace orlavo::testing
