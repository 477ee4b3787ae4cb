#pragma once
// The async runtime: tasks on a bounded worker pool, slow bodies on a separate blocking pool that grows
// to a cap, cooperative cancellation, and a bounded drain at shutdown. Every body is guarded: an escaping
// exception runs the panic hook and ends only that task.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace orlavo::framework {

namespace detail {
struct CancelState;
struct TaskState;
struct RuntimeState;
}  // namespace detail

// Removes its cancel callback when destroyed (a callback already running is waited for).
class CancelRegistration {
public:
    CancelRegistration() = default;
    CancelRegistration(std::shared_ptr<detail::CancelState> state, std::size_t id);
    CancelRegistration(CancelRegistration&&) noexcept;
    CancelRegistration& operator=(CancelRegistration&&) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration();

private:
    std::shared_ptr<detail::CancelState> state_;
    std::size_t id_ = 0;
};

class CancelToken {
public:
    CancelToken();  // a token that is never cancelled unless cancel() is called on it
    explicit CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

    bool is_cancelled() const;
    void cancel() const;
    // Runs callback once when the token is cancelled (at once, on this thread, when it already is).
    [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;
    // Waits until cancelled or until the time-out; true when cancelled.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    std::shared_ptr<detail::CancelState> state_;
};

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

    // True once the body has returned or thrown, or when the task never ran (cancelled first, or the
    // runtime was shutting down).
    bool is_finished() const;
    // Asks the body to stop: its token reports cancelled and its callbacks run. A task that has not
    // started yet does not start.
    void cancel() const;
    // Waits for the body to finish; true when it did within the time-out.
    bool wait_for(std::chrono::milliseconds timeout) const;
    // True when the body ran to its end without throwing.
    bool succeeded() const;

private:
    std::shared_ptr<detail::TaskState> state_;
};

struct RuntimeOptions {
    std::size_t workers = 0;                  // 0: from the core count, at least 2 and at most 8
    std::size_t blocking_cap = 32;            // most threads of the blocking pool
    std::chrono::milliseconds blocking_keep_alive{10'000};  // an idle blocking thread ends after this
};

class AsyncRuntime {
public:
    using Body = std::function<void(const CancelToken&)>;

    explicit AsyncRuntime(RuntimeOptions options = {});
    ~AsyncRuntime();  // shuts down with a 2 s drain when that was not done
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    TaskHandle spawn(Body body);
    TaskHandle spawn(std::function<void()> body);
    TaskHandle spawn_blocking(Body body);
    TaskHandle spawn_blocking(std::function<void()> body);

    std::size_t worker_count() const;
    std::size_t blocking_cap() const;
    std::size_t blocking_threads() const;  // blocking threads alive now
    std::size_t pending_tasks() const;     // queued or running

    // Stops accepting tasks, cancels every task and waits up to the budget for them and for the pools'
    // threads; threads still busy then are left to finish on their own (they own what they use). Returns
    // the number of tasks that had not finished. Later calls return at once.
    std::size_t shutdown(std::chrono::milliseconds budget);

private:
    std::shared_ptr<detail::RuntimeState> state_;
};

}  // namespace orlavo::framework
