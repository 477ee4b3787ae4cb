#pragma once
// The origin under which the service's web interface is shown in the window "main".

#include <string>

#include "main/shell.hpp"

namespace orlavo::backend {

// "http://127.0.0.1:" and the development server's port when one is set, else the control port.
std::string interface_origin(const ShellLayout& shell);

// "http://127.0.0.1:" and the control port: the origin of the service's own pages (the overlay).
std::string service_origin(const ShellLayout& shell);

}  // namespace orlavo::backend
