#pragma once
// The local token that the speech service and the pages present to each other.

#include <string>

#include "platform/random.hpp"

namespace orlavo::backend {

// Two new random version-4 UUIDs, each as its 32 lower-case hexadecimal digits without hyphens, one after
// the other: 64 characters.
std::string new_local_token(platform::RandomSource& random = platform::system_random());

}  // namespace orlavo::backend
