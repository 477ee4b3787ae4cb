#pragma once
// Which of the two languages a user-facing text is produced in, decided at the moment it is produced.

#include <span>
#include <string>
#include <string_view>

#include "main/shell.hpp"

namespace orlavo::main {

// True for English, false for Spanish. The stored choice "es" or "en" decides; any other choice
// follows the first preferred language whose primary subtag (the text before the first "-" or "_")
// is "en" or "es" in any letter case; names whose primary subtag is not two characters are skipped;
// when none decides, English.
bool ui_is_english(std::string_view choice, std::span<const std::string> preferred_languages);

// The same with the choice read under Shell.language_mutex.
bool ui_is_english(const Shell& shell, std::span<const std::string> preferred_languages);

// The same with the user's preferred languages asked of the system anew on each call (never cached,
// so a change of the user's languages shows in the next text). Any thread may call it.
bool ui_is_english(const Shell& shell);

}  // namespace orlavo::main
