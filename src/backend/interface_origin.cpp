/*
 * Builds loopback origins from the shell's ports.
 */
#include "backend/interface_origin.hpp"

namespace orlavo::backend {

namespace {

std::string loopback_origin(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

std::string interface_origin(const ShellLayout& shell) {
    return loopback_origin(shell.dev_server_port.value_or(shell.control_port));
}

std::string service_origin(const ShellLayout& shell) { return loopback_origin(shell.control_port); }

}  // namespace orlavo::backend
