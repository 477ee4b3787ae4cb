/*
 * Keeps one process-wide panic hook and one process-exit call behind a mutex, and sends every
 * failure through report_panic. panic() reports and then exits, run_guarded reports and swallows,
 * the terminate handler reports and then aborts, and a spawned Thread's body reports and also
 * stores its message for join(). Each hook is copied as a shared_ptr under the lock and called
 * outside it, so a running hook stays alive even if another thread replaces it. A thread_local
 * flag keeps a hook that panics from re-entering itself.
 */
#include "framework/panic.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/native_thread.hpp"
#include "platform/process_exit.hpp"

namespace orlavo::framework {

namespace {

void default_hook(const PanicInfo& info) {
    std::string line = "[desktop] panic at " + info.location + ": " + info.message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void default_exit(int code) {
    platform::real_process_exit().exit(code);
    // Keeps the [[noreturn]] promise should the platform exit ever return.
    std::_Exit(code);  // not reached
}

struct Hooks {
    std::mutex mutex;
    std::shared_ptr<const PanicHook> hook;  // null: the default hook
    std::shared_ptr<const ProcessExit> exit;  // null: the default exit
};

Hooks& hooks() {
    static Hooks* instance = new Hooks();  // never destroyed: panics can come during static destruction
    return *instance;
}

thread_local bool in_panic_hook = false;

// Only valid inside a catch handler: the bare throw rethrows the exception being handled, and with
// none active std::terminate is called.
std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    // An empty function is stored as null, so report_panic falls back to default_hook instead of
    // calling an empty std::function, which would throw std::bad_function_call.
    auto shared = hook ? std::make_shared<const PanicHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hooks().mutex);
    hooks().hook = std::move(shared);
}

PanicHook take_panic_hook() {
    std::shared_ptr<const PanicHook> previous;
    {
        std::lock_guard lock(hooks().mutex);
        previous = std::exchange(hooks().hook, nullptr);
    }
    // The default hook is returned as a function pointer wrapped in PanicHook, so the result is
    // always callable.
    if (!previous) return &default_hook;
    return *previous;
}

void report_panic(const PanicInfo& info) {
    // The flag is per thread: a panic inside the hook on this thread goes straight to standard
    // error, while a panic on another thread still runs the hook at the same time.
    if (in_panic_hook) {
        default_hook(PanicInfo{"panic while running the panic hook: " + info.message, info.location});
        return;
    }
    std::shared_ptr<const PanicHook> hook;
    {
        std::lock_guard lock(hooks().mutex);
        hook = hooks().hook;
    }
    in_panic_hook = true;
    try {
        if (hook) {
            (*hook)(info);
        } else {
            default_hook(info);
        }
    } catch (...) {
        // An exception thrown by the hook is reported by the default hook instead; the flag is
        // cleared on both paths, so the next panic on this thread runs the hook again.
        default_hook(PanicInfo{"the panic hook threw: " + describe_current_exception(), info.location});
    }
    in_panic_hook = false;
}

void set_process_exit(ProcessExit exit) {
    auto shared = exit ? std::make_shared<const ProcessExit>(std::move(exit)) : nullptr;
    std::lock_guard lock(hooks().mutex);
    hooks().exit = std::move(shared);
}

void request_process_exit(int code) {
    std::shared_ptr<const ProcessExit> exit;
    {
        std::lock_guard lock(hooks().mutex);
        exit = hooks().exit;
    }
    if (exit) {
        (*exit)(code);
    } else {
        default_exit(code);
    }
}

void exit_process(int code) {
    // Should a test's replacement return, default_exit still ends the process, so this function
    // never returns.
    request_process_exit(code);
    default_exit(code);
}

void panic(std::string_view message, std::source_location where) {
    report_panic(PanicInfo{std::string(message),
                           std::string(where.file_name()) + ":" + std::to_string(where.line())});
    exit_process(kPanicExitCode);
}

bool run_guarded(std::string_view where, const std::function<void()>& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        // The exception is reported and not rethrown, so the caller goes on after a false result.
        report_panic(PanicInfo{describe_current_exception(), std::string(where)});
        return false;
    }
}

bool run_guarded(std::string_view where, std::string_view detail, const std::function<void()>& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        // For example, where "timer" and detail "7" give the location "timer (7)".
        std::string place(where);
        place += " (";
        place += detail;
        place += ')';
        report_panic(PanicInfo{describe_current_exception(), std::move(place)});
        return false;
    }
}

void install_terminate_reporter() {
    static std::once_flag once;
    // call_once makes any later call do nothing, so the handler is installed only once.
    std::call_once(once, [] {
        std::set_terminate([] {
            std::string message = "terminate called";
            // current_exception is null when terminate was not caused by an exception; the message
            // then stays "terminate called". Rethrowing inside the try gives
            // describe_current_exception an active exception to inspect.
            if (auto current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (...) {
                    message += ": " + describe_current_exception();
                }
            }
            report_panic(PanicInfo{message, "std::terminate"});
            std::abort();
        });
    });
}

// ---- Thread --------------------------------------------------------------------------------------

struct Thread::Shared {
    std::mutex mutex;
    std::optional<std::string> failure;
};

struct Thread::Native {
    platform::NativeThread thread;
};

Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Any thread this object still holds is detached before it takes over the other's.
        detach();
        shared_ = std::move(other.shared_);
        native_ = std::move(other.native_);
    }
    return *this;
}
Thread::~Thread() { detach(); }

bool Thread::joinable() const { return native_ && native_->thread.joinable(); }

Result<void> Thread::join() {
    if (!joinable()) return std::unexpected("the thread is not joinable");
    native_->thread.join();
    // The body writes `failure` under the same mutex, and it is read only after join has returned.
    std::lock_guard lock(shared_->mutex);
    if (shared_->failure) return std::unexpected(*shared_->failure);
    return {};
}

void Thread::detach() {
    if (native_) native_->thread.detach();
}

Result<Thread> spawn_thread(std::string name, std::function<void()> body, std::size_t stack_size) {
    // The state is shared with the body's lambda, so the lambda can still write a failure after
    // the Thread has been destroyed or detached.
    auto shared = std::make_shared<Thread::Shared>();
    auto started = platform::NativeThread::start(
        [shared, name = std::move(name), body = std::move(body)] {
            try {
                body();
            } catch (...) {
                std::string message = describe_current_exception();
                // The failure is reported first and then stored, so join() returns the same text
                // the hook received.
                report_panic(PanicInfo{message, "thread " + name});
                std::lock_guard lock(shared->mutex);
                shared->failure = std::move(message);
            }
        },
        stack_size);
    // When the native thread cannot start, no Thread is returned and the body never runs.
    if (!started) return std::unexpected(started.error());
    Thread thread;
    thread.shared_ = std::move(shared);
    thread.native_ = std::make_unique<Thread::Native>();
    thread.native_->thread = std::move(*started);
    return thread;
}

}  // namespace orlavo::framework
