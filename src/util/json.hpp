#pragma once
// The JSON library. Its value type's members are compiled once, in json.cpp, instead of again in every source
// that uses it (a large share of the whole build's time).

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
