#pragma once
// The one run-time capability: the local speech service's pages in the windows "main" and "overlay" may
// call every application command and use the framework's event listening, and nothing else.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/permissions.hpp"
#include "main/shell.hpp"

namespace orlavo::main {

inline constexpr std::string_view kBackendOriginCapability = "backend-origin";

// "http://127.0.0.1:<port>/*"
std::string loopback_pattern(std::uint16_t port);

// Remote only; the control port's pattern, then the development server's when there is one; the default
// event permission set, then "allow-<command>" for the 36 commands in their fixed order.
framework::Capability backend_origin_capability(const ShellLayout& layout);

}  // namespace orlavo::main
