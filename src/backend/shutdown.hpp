#pragma once
// Stopping the development server and the local speech service, at exit or before an update is installed.

#include <chrono>

#include "backend/runtime.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::seconds kDevServerStopDeadline{3};
inline constexpr std::chrono::milliseconds kDevServerStopPollInterval{50};
inline constexpr std::uint64_t kServiceStopSeconds = 5;
// A start that the shutdown overtakes stops waiting at once; the service's may still be in its health check
// (1.5 s), and either may still be spawning or killing its child (2 s).
inline constexpr std::chrono::seconds kStartSettleWait{5};

// Sets Runtime.stopping, then takes each child out of its slot and stops it with no lock held: the
// development server gets SIGTERM and, when it is still there after 3 s, SIGKILL and a wait; the service
// is asked to stop by closing its standard input and is killed when it has not exited after 5 s. Before
// it takes the service it waits (at most 5 s of real time) for the starts under way, of either child, which
// then kill their own children. The graceful waits run on the runtime's clock; each kill waits at most 2 s. A later call
// finds both slots empty and returns at once.
void shutdown(Runtime& runtime);

// The same for the application's registered runtime (nothing without one).
void shutdown(const framework::AppHandle& app);

}  // namespace orlavo::backend
