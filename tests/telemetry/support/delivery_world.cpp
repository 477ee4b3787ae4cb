#include "telemetry/support/delivery_world.hpp"

#include <gtest/gtest.h>

namespace orlavo::testing {

DeliveryWorld::DeliveryWorld(const std::string& mode, std::string analytics_host, std::chrono::milliseconds timeout,
                             bool usage, bool errors)
    : server(mode) {
    if (analytics_host.empty()) analytics_host = server.url();
    nlohmann::json config = {{"sentryDsn", "https://pub@127.0.0.1:" + std::to_string(server.port()) + "/5"},
                             {"posthogKey", "phc_test"},
                             {"posthogHost", analytics_host}};
    world.write_config(config.dump());
    world.write_consent(usage, errors);
    telemetry::HttpClientOptions client;
    client.ca_file = server.ca_file().string();
    client.total_timeout = timeout;
    telemetry = world.load({}, client);
}

DeliveryWorld::~DeliveryWorld() {
    if (telemetry) telemetry::shutdown(*telemetry);
}

void DeliveryWorld::settle() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<telemetry::SendHandle> listed;
        {
            std::lock_guard lock(telemetry->pending_mutex);
            listed = telemetry->pending;
        }
        bool all_finished = true;
        for (const auto& handle : listed) {
            if (!handle.is_finished()) {
                all_finished = false;
                handle.wait_for(std::chrono::seconds(10));
            }
        }
        if (all_finished) return;
    }
    ADD_FAILURE() << "the sends did not finish within 20 s";
}

nlohmann::json DeliveryWorld::envelope_event(const nlohmann::json& request) {
    const std::string body = request.at("body").get<std::string>();
    auto first = body.find('\n');
    auto second = body.find('\n', first + 1);
    return nlohmann::json::parse(body.substr(second + 1), nullptr, false);
}

}  // namespace orlavo::testing
