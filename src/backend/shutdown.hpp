#pragma once
// Stopping the development server and the local speech service, at exit or before an update is installed.

#include <chrono>

#include "backend/runtime.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::seconds kDevServerStopDeadline{3};
inline constexpr std::chrono::milliseconds kDevServerStopPollInterval{50};
inline constexpr std::uint64_t kServiceStopSeconds = 5;

// Sets Runtime.stopping, then takes each child out of its slot and stops it with no lock held: the
// development server gets SIGTERM and, when it is still there after 3 s, SIGKILL and a wait; the service
// is asked to stop by closing its standard input and is killed when it has not exited after 5 s. Every
// wait runs on the runtime's clock. A later call finds both slots empty and returns at once.
void shutdown(Runtime& runtime);

// The same for the application's registered runtime (nothing without one).
void shutdown(const framework::AppHandle& app);

}  // namespace orlavo::backend
