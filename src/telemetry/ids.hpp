#pragma once
// Random identities: the anonymous id of the consent record and the id of each error event.

#include <string>

#include "platform/random.hpp"

namespace orlavo::telemetry {

// A new version-4 UUID, lower-case and hyphenated (36 characters).
std::string random_uuid(platform::RandomSource& random);

// A new version-4 UUID as 32 lower-case hexadecimal digits without hyphens.
std::string random_event_id(platform::RandomSource& random);

}  // namespace orlavo::telemetry
