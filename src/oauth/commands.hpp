#pragma once
// The sign-in commands of the main interface. Each runs the origin guard first (main window only).

#include <optional>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::oauth {

// Checks the link, registers the attempt, binds the loopback listener at Shell.oauth_port, starts the
// callback server and opens the link in the browser. Null, the refusal text, or one of the error texts
// of the table in commands.cpp. Runs as a task; the server thread is not waited for.
framework::Result<void> oauth_open(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                   const std::optional<framework::Json>& url);

// The pending outcome (it stays pending), or null.
framework::Result<framework::OrderedJson> oauth_pending(const main::OriginGuard& check_origin,
                                                        const framework::AppHandle& app);

// Clears the pending outcome when `id` is a string equal to its id. Always null, a refused caller too.
void oauth_consumed(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                    const std::optional<framework::Json>& id);

// Ends the current attempt, if any, without an outcome.
framework::Result<void> oauth_cancel(const main::OriginGuard& check_origin, const framework::AppHandle& app);

// "http://127.0.0.1:<Shell.oauth_port>/auth/callback".
framework::Result<std::string> oauth_redirect_url(const main::OriginGuard& check_origin,
                                                  const framework::AppHandle& app);

}  // namespace orlavo::oauth
