/*
 * Produces the bridge script by putting the platform name in place of every placeholder in the
 * built-in text. The version for kPlatformName is built at the first call and reused afterwards.
 */
#include "main/bridge/bridge_script.hpp"

#include "framework/page/script_text.hpp"

namespace orlavo::main {

namespace {
constexpr std::string_view kPlaceholder = "__OV_PLATFORM__";
}

std::string bridge_script_for(std::string_view platform) {
    return framework::page::substitute(bridge_js(), kPlaceholder, platform);
}

const std::string& bridge_script() {
    // A function-local static is initialised exactly once, at the first call, even when calls
    // race. Later calls return the same string by reference.
    static const std::string script = bridge_script_for(kPlatformName);
    return script;
}

}  // namespace orlavo::main
