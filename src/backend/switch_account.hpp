#pragma once
// Restarting the speech service for another account: it runs beside the service's start and stop, and
// takes its names from the account module that asks for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace orlavo::auth {

inline constexpr std::chrono::seconds kMeetingCheckTimeout{5};
inline constexpr std::uint64_t kSwitchStopSeconds = 8;

// Binds the account (none: signed out) to the speech service. When the service already runs for it and
// answers healthy nothing happens. Otherwise, under Runtime.switching: a running meeting refuses the
// switch, telemetry gets a fresh anonymous id for the account, the overlay closes, the service is stopped
// (at most 8 s of Runtime.clock) and started again for the account, and Runtime.account then names it.
// What a step did stays done when a later one fails. Blocks; the error is a text for the user in the
// language `english` chooses. Runtime.switching is cleared on every way out, an exception included.
framework::Result<void> switch_account_task(std::optional<std::string> account, const framework::AppHandle& app,
                                            bool english);

}  // namespace orlavo::auth
