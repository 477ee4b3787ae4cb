/*
 * Install step of the update flow: a telemetry hook run before the new file replaces the old one,
 * and the install of a held download through the plug-in's updater, building one when none is
 * registered.
 */
#include "framework/plugins/updater.hpp"
#include "updates/updates.hpp"

namespace orlavo::updates {

void before_exit_hook(const framework::AppHandle& app) { track_step(app, "install", "launching"); }

framework::Result<void> install_held(const framework::AppHandle& app, const HeldDownload& held) {
    auto plugin = app.plugin<framework::UpdaterPlugin>();
    auto updater = plugin ? plugin->updater() : nullptr;
    if (!updater) {
        auto built = make_updater(app);
        if (!built) return std::unexpected(built.error());
        updater = *built;
    }
    return updater->install(held.update, held.bytes);
}

}  // namespace orlavo::updates
