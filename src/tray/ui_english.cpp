/*
 * Chooses the tray's language from Shell's UI setting, or English when Shell is not registered.
 */
#include "tray/ui_english.hpp"

#include "main/shell.hpp"
#include "main/ui_language.hpp"

namespace orlavo::tray {

bool ui_english(const framework::AppHandle& app) {
    auto shell = app.try_state<Shell>();
    return !shell || main::ui_is_english(*shell);
}

}  // namespace orlavo::tray
