#pragma once
// A data folder and a backend folder for one test, and a telemetry service loaded over them with a
// controlled environment, clock and random source.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "util/json.hpp"

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/random.hpp"
#include "platform/support/temp_folder.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::testing {

// Bytes 0, 1, 2, ... in order: every identity and event id is known in advance.
class CountingRandom final : public platform::RandomSource {
public:
    void fill(std::span<std::byte> bytes) override {
        for (auto& byte : bytes) byte = static_cast<std::byte>(next_.fetch_add(1));
    }

private:
    std::atomic<std::uint8_t> next_{0};
};

inline constexpr const char* stored_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

class TelemetryWorld {
public:
    TelemetryWorld();

    std::filesystem::path data_dir() const { return folder_.path() / "data"; }
    std::filesystem::path backend_dir() const { return folder_.path() / "backend"; }
    std::filesystem::path settings_file() const { return data_dir() / "telemetry.json"; }

    void write_config(const std::string& text) const;
    void write_settings(const std::string& text) const;
    // {"usage", "errors", "anonymousId": stored_id}
    void write_consent(bool usage, bool errors) const;
    std::string read_settings() const;

    // Loads with the given environment and the world's clock and random source; a CA file for the test server.
    std::shared_ptr<telemetry::Telemetry> load(platform::Environment environment = {},
                                               telemetry::HttpClientOptions client = {});

    platform::ManualClock clock;
    CountingRandom random;

private:
    TempFolder folder_;
};

}  // namespace orlavo::testing
