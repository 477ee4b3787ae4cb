#pragma once
// The main interface's four update commands. Each asks the origin guard (main window only) first and answers
// a refused caller with its text.

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::updates {

// The UpdateInfo of the current information.
framework::Result<framework::OrderedJson> updates_get(const main::OriginGuard& check_origin,
                                                      const framework::AppHandle& app);
// Starts a check (unless one runs or an update is held); null at once.
framework::Result<void> updates_check(const main::OriginGuard& check_origin, const framework::AppHandle& app);
// Installs a held update and restarts into it; null when nothing is held. When the install fails, the old
// AppImage stays, the service keeps running, the state becomes "failed" and the answer is null.
framework::Result<void> updates_restart(const main::OriginGuard& check_origin, const framework::AppHandle& app);
// Opens the download page in the "manual" state, which no step enters on this platform: null.
framework::Result<void> updates_download(const main::OriginGuard& check_origin, const framework::AppHandle& app);

}  // namespace orlavo::updates
