#pragma once
// clip_start, clip_stop and clip_cancel: clips cannot be recorded on this platform.

#include "framework/types.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::clip {

inline constexpr std::string_view kUnsupported = "unsupported";

// Main interface only (otherwise the guard's refusal); then always the error "unsupported".
framework::Result<void> clip_command(const main::OriginGuard& check_origin);

}  // namespace orlavo::clip
