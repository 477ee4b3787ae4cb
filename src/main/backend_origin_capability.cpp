/*
 * Builds the one capability granted at run time. It is remote and tied to the windows "main" and
 * "overlay". It matches the loopback pages on the control port, and on the development server's
 * port when one is set. It grants the default event permission set followed by every configured
 * allow permission.
 */
#include "main/backend_origin_capability.hpp"

#include "orlavo/config/commands.hpp"

namespace orlavo::main {

std::string loopback_pattern(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/*"; }

framework::Capability backend_origin_capability(const ShellLayout& layout) {
    framework::Capability capability;
    capability.identifier = std::string(kBackendOriginCapability);
    capability.local = false;
    capability.windows = {"main", "overlay"};
    capability.remote_urls.push_back(loopback_pattern(layout.control_port));
    // Without a development server port, only the control port's pages get the permissions.
    if (layout.dev_server_port) capability.remote_urls.push_back(loopback_pattern(*layout.dev_server_port));
    capability.permissions.emplace_back(framework::kDefaultEventPermissionSet);
    for (auto permission : config::allow_permissions) capability.permissions.emplace_back(permission);
    return capability;
}

}  // namespace orlavo::main
