#pragma once
// The framework's panic: a process-wide hook that hears about every crash, the process-exit call (injectable
// for tests), and wrappers that make every thread, task and event-loop body report an escaping exception
// to the hook instead of silently killing the process.

#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "framework/types.hpp"

namespace orlavo::framework {

struct PanicInfo {
    std::string message;   // the panic's text, or the escaping exception's what()
    std::string location;  // "file:line" of a panic() call, or the name of the body that failed
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs the hook that runs for every panic; replaces the previous one (take it first to chain it).
void set_panic_hook(PanicHook hook);
// Removes the installed hook and returns it; the default hook (one standard-error line) is then in place.
// The returned hook is never empty: when none was installed it is the default hook.
PanicHook take_panic_hook();
// Runs the installed hook for a panic without ending anything. A panic raised while the same thread is
// already inside the hook is written to standard error instead of recursing.
void report_panic(const PanicInfo& info);

// The call that ends the process. The default is the platform's real exit: it flushes the standard streams
// and ends at once without running static destructors (other threads may still be running). Tests may
// replace it; when a replacement returns, callers that must not return fall back to the default.
using ProcessExit = std::function<void(int)>;
void set_process_exit(ProcessExit exit);
// Calls the installed process-exit; returns only when a test's replacement returned.
void request_process_exit(int code);
[[noreturn]] void exit_process(int code);

inline constexpr int kPanicExitCode = 101;

// Runs the panic hook with the message, then ends the process with code 101.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Runs body; an exception that escapes it is reported to the panic hook with `where` as its location and
// swallowed (the body ends, the calling thread goes on). Returns false when the body failed.
bool run_guarded(std::string_view where, const std::function<void()>& body) noexcept;
// The same, the place reported as "<where> (<detail>)": the text is made only when the body fails.
bool run_guarded(std::string_view where, std::string_view detail, const std::function<void()>& body) noexcept;

// Installs a terminate handler that reports to the panic hook before aborting. Idempotent.
void install_terminate_reporter();

// A plain thread whose body is guarded. join() answers the panic message when the body failed.
class Thread {
public:
    Thread() = default;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();  // a joinable thread is detached; it still holds what it needs

    bool joinable() const;
    // Waits for the body; an error carries the panic message of a body that threw.
    Result<void> join();
    void detach();

private:
    friend Result<Thread> spawn_thread(std::string name, std::function<void()> body, std::size_t stack_size);
    struct Shared;
    struct Native;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Native> native_;
};

// Starts a guarded thread. stack_size 0 keeps the system default; the configuration thread asks for 8 MiB.
Result<Thread> spawn_thread(std::string name, std::function<void()> body, std::size_t stack_size = 0);

}  // namespace orlavo::framework
