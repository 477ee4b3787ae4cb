#pragma once
// The tray's plain worker threads: detached, each holding its own application handle, and counted, so that
// the end of a test (or of the process) can see that none is left.

#include <cstddef>
#include <functional>

namespace orlavo::tray {

// Starts a guarded, detached thread; false when no thread could be started (the body is then dropped).
bool start_thread(const char* name, std::function<void()> body);

// How many of those threads have not finished.
std::size_t running_threads();

}  // namespace orlavo::tray
