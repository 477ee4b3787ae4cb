#pragma once
// Hands a link to the framework's opener (the user's browser for https).

#include <string>

#include "framework/app.hpp"

namespace orlavo::main {

// The opener's own error text when the link did not open, also when no opener is registered.
framework::Result<void> open_link(const framework::AppHandle& app, const std::string& link);

}  // namespace orlavo::main
