#pragma once
// The reader of the speech service's standard output: it echoes the lines in development builds, passes the
// readiness announcement to the waiting start, and when the output ends records how a stored service exited.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "backend/service_readiness.hpp"
#include "framework/app.hpp"
#include "platform/pipe.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::seconds kExitWait{2};
// A longer line is cut to this many bytes, and the rest of it dropped.
inline constexpr std::size_t kLongestServiceLine = 1024 * 1024;
inline constexpr std::chrono::milliseconds kExitPollInterval{25};

// Everything the reader thread owns.
struct ReaderContext {
    ReadinessSender ready;
    framework::AppHandle app;
    platform::PipeReader output;
    std::uint32_t pid = 0;
    std::uint16_t port = 0;  // the control port the announcement must name
    bool echo = false;       // development builds write each line to standard error
};

// The reader thread's body. Reads until the output ends or a read fails, then closes the pipe and the
// sender; a line longer than 1 MiB is cut. A line that is not UTF-8 closes the sender at once, and what
// follows it is read but ignored. Unless the application is stopping or switching accounts, and only when
// the service stored in Runtime.service is this reader's process, it then waits up to 2 s (of
// Runtime.clock) for the exit, holding that slot's lock, and records "backend_exited".
void read_service_output(ReaderContext context);

// Starts read_service_output on a detached, guarded thread. False when no thread could be started; the
// context is then dropped, so the start waiting on its sender wakes up at once.
bool start_service_reader(ReaderContext context);

// Reader threads that have not finished yet. A reader holds its application handle to the end; callers that
// tear an application down (tests, above all) wait for the readers after the service has gone.
std::size_t running_service_readers();
// Waits (real time) until no reader runs; false when some still run after `timeout`.
bool wait_for_service_readers(std::chrono::milliseconds timeout);

}  // namespace orlavo::backend
