/*
 * Command that closes the overlay from either window once the origin guard admits the caller; a
 * refusal does nothing and reports nothing.
 */
#include "windows/commands.hpp"

#include "windows/overlay_window.hpp"

namespace orlavo::windows {

void overlay_close(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (check_origin(main::OriginScope::either)) close_overlay(app);
}

}  // namespace orlavo::windows
