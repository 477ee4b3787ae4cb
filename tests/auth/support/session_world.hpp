#pragma once
// The session commands as the page reaches them: the dispatcher of a headless application with the main
// window on the service's page and two runtime workers (a 2-core machine's), a Store over a temporary data
// folder with a key holder in memory, and telemetry whose error reports go to a real HTTPS test server.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auth/bounded_key_store.hpp"
#include "auth/store.hpp"
#include "auth/support/memory_key_store.hpp"
#include "backend/support/app_world.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::auth::testing {

class SessionWorld {
public:
    // With a time-out, the holder is called as a launch calls the credential store: on the runtime's blocking
    // pool, given up after that long.
    explicit SessionWorld(std::optional<std::chrono::milliseconds> holder_time_out = std::nullopt) {
        if (holder_time_out) {
            store->key_store = std::make_shared<BoundedKeyStore>(holder, world.app().async_runtime_ref(),
                                                                 *holder_time_out);
        }
        world.app().manage(store);
        world.app().manage(telemetry.telemetry);
        world.open_window("main", orlavo::testing::kServicePage);
    }
    // No key request is left waiting for the holder, and the key's thread is joined.
    ~SessionWorld() {
        holder->open();
        EXPECT_TRUE(store->key_lane.shutdown(std::chrono::seconds(10)));
    }
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    framework::Result<framework::Json> call(const std::string& command,
                                            framework::InvokeBody body = framework::Json::object(),
                                            const std::string& window = "main") {
        return world.backend().call(window, command, std::move(body));
    }
    framework::Result<framework::Json> write(const framework::Json& value) {
        return call("auth_write", framework::Json{{"value", value}});
    }

    std::filesystem::path session_file() const { return store->session_file(); }

    // The stages of the "session_store_failed" reports that reached the server, once every send is done, in
    // sorted order (two send threads deliver them).
    std::vector<std::string> failure_stages() {
        telemetry.settle();
        std::vector<std::string> stages;
        for (const auto& request : telemetry.server.requests()) {
            if (request["path"] != "/api/5/envelope/") continue;
            auto event = orlavo::testing::DeliveryWorld::envelope_event(request);
            if (event["message"] != "ov_session_store_failed") continue;
            EXPECT_EQ(event["tags"]["area"], "auth");
            stages.push_back(event["tags"]["stage"].get<std::string>());
        }
        std::ranges::sort(stages);
        return stages;
    }
    // Every byte that the telemetry server received.
    std::string everything_sent() {
        telemetry.settle();
        std::string all;
        for (const auto& request : telemetry.server.requests()) all += request.dump();
        return all;
    }

    orlavo::testing::ScratchFolder data;
    std::shared_ptr<MemoryKeyStore> holder = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<Store> store = std::make_shared<Store>(data.path() / "data", "Orlavo", holder);
    orlavo::testing::DeliveryWorld telemetry;
    orlavo::testing::AppWorld world{std::nullopt, [](framework::Builder& builder) {
        builder.runtime_options(framework::RuntimeOptions{.workers = 2});
    }};
};

}  // namespace orlavo::auth::testing
