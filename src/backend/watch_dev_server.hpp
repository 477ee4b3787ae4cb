#pragma once
// The development-server watcher: a development build ends when its front-end server dies.

#include <chrono>

#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::milliseconds kDevServerWatchInterval{500};

// Thread body: every 500 ms (of the runtime's clock) asks whether the development server still runs; once
// it does not, asks the application to exit with code 0 unless the shutdown has begun. Returns at once
// without a registered runtime.
void watch_dev_server(framework::AppHandle app);

}  // namespace orlavo::backend
