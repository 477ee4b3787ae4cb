/*
 * Sets one environment entry, overwriting an earlier one.
 */
#include "backend/env_map.hpp"

namespace orlavo::backend {

void set_env(EnvMap& environment, std::string_view name, std::string_view value) {
    environment.insert_or_assign(std::string(name), std::string(value));
}

}  // namespace orlavo::backend
