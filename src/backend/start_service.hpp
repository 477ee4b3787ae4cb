#pragma once
// Starting the local speech service and reading its output.

#include <optional>
#include <string>

#include "framework/app.hpp"

namespace orlavo::backend {

// Starts the speech service for the account (none at launch) and waits until it has announced its control
// port and answered the health check with this launch's instance id. On success Runtime.token holds the new
// token and Runtime.service the new process; the error is a text for the user. Once Runtime.stopping is
// set the start fails: it spawns nothing, or stops waiting and kills the child it spawned.
framework::Result<void> start_service(const framework::AppHandle& app, std::optional<std::string> account_id);

}  // namespace orlavo::backend
