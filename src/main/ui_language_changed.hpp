#pragma once
// The main interface changes the stored language choice: kept in "ui-language.json" for the next launch,
// the main window's menu rebuilt in it, the tray asked to follow.

#include <optional>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::main {

inline constexpr const char* kUiLanguageFile = "ui-language.json";

// `language` as the call gave it. Anything but the JSON string "es", "en" or "system" is ignored before
// the guard is asked; a caller other than the main interface changes nothing; the choice already held
// changes nothing either (no write, no menu). Otherwise the choice is stored, the file rewritten (failures
// ignored: the choice then holds for this launch only), the menu of "main" replaced by one in the language
// now in force (kept as it was when it cannot be built or set) and the tray asked to rebuild its menu.
// The page always gets null; only a missing Shell is an error.
framework::Result<void> ui_language_changed(const OriginGuard& check_origin, const framework::AppHandle& app,
                                            const std::optional<framework::Json>& language);

}  // namespace orlavo::main
