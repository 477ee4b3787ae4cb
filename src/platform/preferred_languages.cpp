/*
 * Finds the message locale from the environment and builds the language list from LANGUAGE's
 * entries followed by that locale; the no-argument form captures only the four variables involved.
 */
#include "platform/preferred_languages.hpp"

#include <array>

namespace orlavo::platform {

namespace {

bool is_c_locale(std::string_view name) { return name == "C" || name == "POSIX"; }

}  // namespace

std::string_view strip_codeset_and_modifier(std::string_view locale_name) {
    // With neither character, find_first_of gives npos and the whole name stays: "de_DE@euro"
    // gives "de_DE", and "fr" stays "fr".
    return locale_name.substr(0, locale_name.find_first_of(".@"));
}

std::string message_locale(const Environment& environment) {
    for (auto name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment.get_non_empty(name)) {
            auto stripped = strip_codeset_and_modifier(*value);
            // "@euro" alone, say, strips to nothing: that names no locale, so the C locale applies.
            return stripped.empty() ? std::string("C") : std::string(stripped);
        }
    }
    return "C";
}

std::vector<std::string> preferred_ui_languages(const Environment& environment) {
    std::vector<std::string> languages;
    const std::string locale = message_locale(environment);
    // The locale is already stripped, so "C.UTF-8" also returns an empty list, whatever LANGUAGE
    // holds.
    if (is_c_locale(locale)) return languages;

    std::string_view list = environment.get("LANGUAGE").value_or("");
    while (!list.empty()) {
        auto colon = list.find(':');
        auto entry = strip_codeset_and_modifier(list.substr(0, colon));
        if (!entry.empty()) languages.emplace_back(entry);
        // "de::fr" yields "de", skips the empty entry, then yields "fr"; a trailing colon leaves
        // an empty view and ends the loop.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    languages.push_back(locale);
    return languages;
}

std::vector<std::string> preferred_ui_languages() {
    static constexpr std::array<std::string_view, 4> names{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    return preferred_ui_languages(Environment::capture(names));
}

}  // namespace orlavo::platform
