#pragma once
// The command that binds the signed-in account (or none) to the speech service.

#include <optional>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::auth {

// Main window only. `user_id` is the member as it came (none when missing or null); a value that is not an
// account id text is refused before anything happens. Runs switch_account_task on the calling thread (the
// dispatcher runs this command on the blocking pool) and answers its error text unchanged; a task that ends
// by an exception answers the text that describes it.
framework::Result<void> auth_bind(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                  const std::optional<framework::Json>& user_id);

}  // namespace orlavo::auth
