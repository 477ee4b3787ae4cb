/*
 * Reads the updater section of the configuration's plugins object. The Updater implementation sits
 * behind a mutex, so that one thread can install it while other threads read it.
 */
#include "framework/plugins/updater.hpp"

namespace orlavo::framework {

UpdaterSettings UpdaterSettings::from_config(const Json& plugins) {
    UpdaterSettings settings;
    // A missing or non-object plugins value, or updater section, leaves every default.
    if (!plugins.is_object()) return settings;
    auto section = plugins.find("updater");
    if (section == plugins.end() || !section->is_object()) return settings;
    if (auto it = section->find("endpoints"); it != section->end() && it->is_array()) {
        for (const auto& endpoint : *it) {
            // Entries in endpoints that are not strings are skipped.
            if (endpoint.is_string()) settings.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    if (auto it = section->find("pubkey"); it != section->end() && it->is_string()) {
        settings.pubkey = it->get<std::string>();
    }
    // linux is looked at before windows, and the first installMode string found wins: when both
    // sections set one, the linux value is kept.
    for (const char* platform : {"linux", "windows"}) {
        if (auto it = section->find(platform); it != section->end() && it->is_object()) {
            if (auto mode = it->find("installMode"); mode != it->end() && mode->is_string()) {
                settings.install_mode = mode->get<std::string>();
                break;
            }
        }
    }
    return settings;
}

Result<void> UpdaterPlugin::initialize(AppHandle& app) {
    settings_ = UpdaterSettings::from_config(app.config().plugins);
    return {};
}

void UpdaterPlugin::set_updater(std::shared_ptr<Updater> updater) {
    std::lock_guard lock(mutex_);
    updater_ = std::move(updater);
}

std::shared_ptr<Updater> UpdaterPlugin::updater() const {
    std::lock_guard lock(mutex_);
    return updater_;
}

}  // namespace orlavo::framework
