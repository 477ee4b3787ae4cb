/*
 * Turns sixteen bytes from the random source into a version-4 UUID text; event ids are that same
 * text with its hyphens erased.
 */
#include "telemetry/ids.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "util/uuid.hpp"

namespace orlavo::telemetry {

std::string random_uuid(platform::RandomSource& random) {
    std::array<std::uint8_t, 16> bytes{};
    random.fill(std::as_writable_bytes(std::span(bytes)));
    return util::format_uuid_v4(bytes);
}

std::string random_event_id(platform::RandomSource& random) {
    std::string id = random_uuid(random);
    // Erasing the four hyphens of the 36-character form leaves 32 digits.
    std::erase(id, '-');
    return id;
}

}  // namespace orlavo::telemetry
