/*
 * Holds the single explicit instantiation of the default JSON value type.
 */
#include "util/json.hpp"

template class nlohmann::basic_json<>;
