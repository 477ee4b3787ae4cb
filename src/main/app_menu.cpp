#include "main/app_menu.hpp"

namespace orlavo::main {

framework::Result<framework::Menu> build_app_menu(const framework::AppHandle&, bool) { return framework::Menu{}; }

framework::Result<framework::MenuEntry> overlay_toggle_item(const framework::AppHandle&, const std::string& text) {
    return framework::MenuEntry::item("overlay-toggle", text, true, "CmdOrCtrl+Shift+O");
}

}  // namespace orlavo::main
