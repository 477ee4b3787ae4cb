/*
 * Picks one language version of a text and serialises it with nlohmann::json, which adds the
 * quotes and escapes.
 */
#include "main/localized_json.hpp"

#include "util/json.hpp"

namespace orlavo::main {

std::string localized_json(bool english, std::string_view spanish, std::string_view english_text) {
    return nlohmann::json(std::string(english ? english_text : spanish)).dump();
}

}  // namespace orlavo::main
