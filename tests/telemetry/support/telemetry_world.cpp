#include "telemetry/support/telemetry_world.hpp"

#include <fstream>
#include <sstream>

namespace orlavo::testing {

namespace {

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

TelemetryWorld::TelemetryWorld() {
    std::filesystem::create_directories(data_dir());
    std::filesystem::create_directories(backend_dir());
}

void TelemetryWorld::write_config(const std::string& text) const {
    write_text(backend_dir() / "telemetry-config.json", text);
}

void TelemetryWorld::write_settings(const std::string& text) const { write_text(settings_file(), text); }

void TelemetryWorld::write_consent(bool usage, bool errors) const {
    nlohmann::ordered_json record = {{"usage", usage}, {"errors", errors}, {"anonymousId", stored_id}};
    write_settings(record.dump());
}

std::string TelemetryWorld::read_settings() const {
    std::ifstream in(settings_file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::shared_ptr<telemetry::Telemetry> TelemetryWorld::load(platform::Environment environment,
                                                           telemetry::HttpClientOptions client) {
    telemetry::LoadOptions options;
    options.environment = std::move(environment);
    options.clock = &clock;
    options.random = &random;
    options.client = std::move(client);
    return telemetry::Telemetry::load(data_dir(), backend_dir(), "0.3.3", false, std::move(options));
}

}  // namespace orlavo::testing
