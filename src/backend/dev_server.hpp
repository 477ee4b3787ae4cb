#pragma once
// Whether the front-end development server of a development build is still running.

#include "backend/runtime.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

// Under Runtime.dev_server's lock: false without a child; else one non-blocking exit query, true only
// when it succeeds and the child has not exited.
bool is_dev_server_running(Runtime& runtime);

// The same for the application's registered runtime (false when none is registered).
bool is_dev_server_running(const framework::AppHandle& app);

}  // namespace orlavo::backend
