#pragma once
// The command that hands the service's pages the local token for the service's own API.

#include "framework/types.hpp"
#include "framework/window.hpp"

namespace orlavo::main {

// Admits the main or the overlay page; answers the current local token as a JSON string (empty only
// before the service's first start), else the refusal text. The token goes nowhere but the answer.
framework::Result<framework::Json> local_credential(const framework::Window& webview);

}  // namespace orlavo::main
