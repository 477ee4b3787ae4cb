#pragma once
// The environment built for the speech service: names ordered by their bytes.

#include <map>
#include <string>
#include <string_view>

namespace orlavo::backend {

using EnvMap = std::map<std::string, std::string>;

// Inserts the pair, replacing any value under the same name.
void set_env(EnvMap& environment, std::string_view name, std::string_view value);

}  // namespace orlavo::backend
