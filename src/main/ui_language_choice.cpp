/*
 * Reads the stored choice without exceptions. nlohmann's parse with exceptions off yields a
 * discarded value on bad text, which is not a string, so "system" results.
 */
#include "main/ui_language_choice.hpp"

#include "util/json.hpp"

namespace orlavo::main {

std::string parse_ui_language(std::string_view text) {
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_string()) {
        const auto& language = value.get_ref<const std::string&>();
        if (language == "es" || language == "en" || language == "system") return language;
    }
    return "system";
}

}  // namespace orlavo::main
