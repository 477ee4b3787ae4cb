#pragma once
// The bridge script that the windows "main" and "overlay" get as an initialisation script.

#include <string>
#include <string_view>

namespace orlavo::main {

// The platform name that pages read as orlavoSystem.platform.
inline constexpr std::string_view kPlatformName = "linux";

// The script's text as kept in the build, with its platform placeholder.
std::string_view bridge_js();

// The text with every platform placeholder replaced by `platform`.
std::string bridge_script_for(std::string_view platform);

// The text that the window builders inject: bridge_script_for(kPlatformName), made once.
const std::string& bridge_script();

}  // namespace orlavo::main
