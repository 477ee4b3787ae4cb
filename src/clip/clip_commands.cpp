/*
 * Refuses every clip command: once the origin guard admits the caller, the answer is always
 * "unsupported".
 */
#include "clip/clip_commands.hpp"

namespace orlavo::clip {

framework::Result<void> clip_command(const main::OriginGuard& check_origin) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    return std::unexpected(std::string(kUnsupported));
}

}  // namespace orlavo::clip
