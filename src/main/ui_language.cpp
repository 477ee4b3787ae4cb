/*
 * Decides English or Spanish from a stored choice, then from the user's preferred languages in
 * order, and defaults to English. The Shell overloads add the lock on the choice and the system
 * query.
 */
#include "main/ui_language.hpp"

#include <mutex>
#include <optional>

#include "platform/preferred_languages.hpp"

namespace orlavo::main {

namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Folds ASCII only, so `lower` must already be lowercase.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// English or Spanish from one preferred language name, or nothing when it decides neither.
std::optional<bool> english_from(std::string_view name) {
    // "en-US" gives "en"; a name with no separator is taken whole. "fil" (3) and "" (0) fail the
    // next check and are skipped.
    auto primary = name.substr(0, name.find_first_of("-_"));
    if (primary.size() != 2) return std::nullopt;
    if (equals_ignoring_ascii_case(primary, "en")) return true;
    if (equals_ignoring_ascii_case(primary, "es")) return false;
    return std::nullopt;
}

}  // namespace

bool ui_is_english(std::string_view choice, std::span<const std::string> preferred_languages) {
    if (choice == "es") return false;
    if (choice == "en") return true;
    for (const auto& name : preferred_languages) {
        if (auto english = english_from(name)) return *english;
    }
    // Reached with an empty list or when no name is "en" or "es".
    return true;
}

bool ui_is_english(const Shell& shell, std::span<const std::string> preferred_languages) {
    std::lock_guard lock(shell.language_mutex);
    return ui_is_english(shell.language, preferred_languages);
}

bool ui_is_english(const Shell& shell) {
    return ui_is_english(shell, platform::preferred_ui_languages());
}

}  // namespace orlavo::main
