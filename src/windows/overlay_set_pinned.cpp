/*
 * Overlay-only command that sets the overlay's always-on-top flag. The argument must be a JSON
 * boolean. The answer is the calling window's flag, read after the change.
 */
#include "windows/commands.hpp"

#include "main/check_origin.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::windows {

namespace {

// Uses the shell's localized refusal, or the fixed English text when no shell state is registered.
std::string refusal(const framework::AppHandle& app) {
    auto shell = app.try_state<Shell>();
    return shell ? main::origin_refusal(*shell) : std::string(main::kRefusalEnglish);
}

}  // namespace

framework::Result<bool> overlay_set_pinned(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                           const framework::Window& webview,
                                           const std::optional<framework::Json>& pinned) {
    // Checked before the guard, so a bad argument gets the refusal without running the origin
    // check.
    if (!pinned || !pinned->is_boolean()) return std::unexpected(refusal(app));
    if (auto admitted = check_origin(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    auto overlay = app.get_window(kOverlayLabel);
    // The overlay may have closed after the guard admitted the caller.
    if (!overlay) return std::unexpected(refusal(app));
    if (auto set = overlay->set_always_on_top(pinned->get<bool>()); !set) return std::unexpected(set.error());
    // Reads the caller's window, not the overlay looked up above.
    return webview.is_always_on_top();
}

}  // namespace orlavo::windows
