#pragma once
// Ending the process, injectable so that tests can see an exit request without dying.

namespace orlavo::platform {

class ProcessExit {
public:
    virtual ~ProcessExit() = default;
    // Ends the process with `code`. The real one never returns; a test double does, so callers
    // return right after calling it.
    virtual void exit(int code) = 0;
};

// Flushes the C and C++ standard streams, then ends the process with _exit: static destructors
// and atexit handlers do not run, because other threads of the application (readers, pollers) may
// still be running and would race with them.
class RealProcessExit final : public ProcessExit {
public:
    [[noreturn]] void exit(int code) override;
};

ProcessExit& real_process_exit();

}  // namespace orlavo::platform
