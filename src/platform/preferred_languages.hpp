#pragma once
// The user's preferred UI languages on Linux, in the user's order, as locale names without codeset
// and modifier ("es_MX.UTF-8" gives "es_MX").
//
// 1. The effective message locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG, with
//    codeset and modifier removed; when none is set it is "C", as for any program that calls
//    setlocale(LC_ALL, ""). So "C", "C.UTF-8" and "POSIX" all count as the C locale.
// 2. Unless that locale is "C" or "POSIX", each entry of LANGUAGE (colon-separated, empty entries
//    skipped, each stripped the same way) comes first, in order.
// 3. Then the message locale itself, unless it is "C" or "POSIX" (those name no language).

#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"

namespace orlavo::platform {

// A locale name up to its first "." (codeset) or "@" (modifier).
std::string_view strip_codeset_and_modifier(std::string_view locale_name);

// Step 1 above: the effective message locale, stripped; "C" when nothing is set.
std::string message_locale(const Environment& environment);

std::vector<std::string> preferred_ui_languages(const Environment& environment);
// The same, read from this process's environment now.
std::vector<std::string> preferred_ui_languages();

}  // namespace orlavo::platform
