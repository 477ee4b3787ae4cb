#pragma once
// What every telemetry send says about the build that sends it.

#include <string>

namespace orlavo::telemetry {

struct ReleaseInfo {
    std::string version;      // the application's version text
    std::string environment;  // "production" or "staging"
};

}  // namespace orlavo::telemetry
