// The consent record ("telemetry.json"). A record that reads has a valid anonymous id and writes back to a
// text that reads as the same record.

#include "fuzz_check.hpp"
#include "telemetry/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings = orlavo::telemetry::parse_settings(orlavo::fuzz::bytes_text(data, size));
    if (!settings) return 0;
    ORLAVO_FUZZ_REQUIRE(orlavo::telemetry::is_anonymous_id(settings->anonymousId));
    const auto again = orlavo::telemetry::parse_settings(orlavo::telemetry::serialize_settings(*settings));
    ORLAVO_FUZZ_REQUIRE(again.has_value() && *again == *settings);
    return 0;
}
