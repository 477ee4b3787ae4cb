#pragma once
// The origin guard bound to one call's webview, as the command bodies of this folder take it, so that a
// test can see whether and with which scope a body asked.

#include <expected>
#include <functional>
#include <string>

#include "framework/window.hpp"
#include "main/check_origin.hpp"

namespace orlavo::main {

// Nothing when the caller is admitted for the scope, else the refusal text.
using OriginGuard = std::function<std::expected<void, std::string>(OriginScope scope)>;

// check_origin for this webview.
OriginGuard origin_guard(framework::Window webview);

}  // namespace orlavo::main
