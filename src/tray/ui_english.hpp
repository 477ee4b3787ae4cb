#pragma once
// The tray's texts follow the UI language of the moment they are made.

#include "framework/app.hpp"

namespace orlavo::tray {

// main::ui_is_english for the application's Shell; English when Shell is not registered.
bool ui_english(const framework::AppHandle& app);

}  // namespace orlavo::tray
