#pragma once
// The main window's application menu, in the chosen language.

#include <string>

#include "framework/app.hpp"
#include "framework/menu.hpp"

namespace orlavo::main {

// "Edit"/"Editar", "Overlay", "Window"/"Ventana"; the menu toolkit's error when an entry cannot be made.
framework::Result<framework::Menu> build_app_menu(const framework::AppHandle& app, bool english);

// The "overlay-toggle" item with the given text and the accelerator "CmdOrCtrl+Shift+O".
framework::Result<framework::MenuEntry> overlay_toggle_item(const framework::AppHandle& app, const std::string& text);

}  // namespace orlavo::main
