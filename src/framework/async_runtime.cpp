/*
 * Runs task bodies on two thread pools, a fixed-size worker pool and a blocking pool that starts
 * empty and grows to a cap. start_task records each task in RuntimeState as pending and in a weak
 * live map, then submits a job that checks the task's CancelState, runs the body guarded and
 * reports through TaskState. shutdown sets shut_down first, so later spawns come back already
 * failed. It then cancels every live task, waits for pending to reach zero and stops both pools,
 * all against one deadline.
 */
#include "framework/async_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "framework/panic.hpp"

namespace orlavo::framework {

namespace detail {

// One CancelState is shared by every token copy and by the task that owns it. Callbacks are keyed
// by increasing ids, so they run in registration order. canceller records which thread runs them.
struct CancelState {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
    bool running_callbacks = false;
    std::thread::id canceller;
    std::size_t next_id = 1;
    std::map<std::size_t, std::function<void()>> callbacks;

    // Only the first call acts. Callbacks are moved out under the lock and run without it, so a
    // callback may register, remove or cancel without deadlocking. running_callbacks lets remove()
    // wait until all of them are done.
    void cancel() {
        std::map<std::size_t, std::function<void()>> to_run;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            cancelled = true;
            running_callbacks = true;
            canceller = std::this_thread::get_id();
            to_run.swap(callbacks);
        }
        cv.notify_all();
        for (auto& [id, callback] : to_run) run_guarded("cancel callback", callback);
        {
            std::lock_guard lock(mutex);
            running_callbacks = false;
        }
        cv.notify_all();
    }

    // After cancel has swapped the map out, the erase finds nothing and the callback may still be
    // running. Other threads then block until the run ends. The cancelling thread skips the wait,
    // since from inside a callback that wait would never end.
    void remove(std::size_t id) {
        std::unique_lock lock(mutex);
        callbacks.erase(id);
        if (canceller != std::this_thread::get_id()) cv.wait(lock, [this] { return !running_callbacks; });
    }
};

// finish() stores the flag and the outcome under the mutex and wakes every TaskHandle waiting on
// the task.
struct TaskState {
    std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool succeeded = false;

    void finish(bool ok) {
        {
            std::lock_guard lock(mutex);
            finished = true;
            succeeded = ok;
        }
        cv.notify_all();
    }
};

// A pool of detached threads between min and max; each thread holds the pool alive while it runs.
struct Pool : std::enable_shared_from_this<Pool> {
    std::string name;
    std::size_t min_threads = 0;
    std::size_t max_threads = 1;
    std::chrono::milliseconds keep_alive{0};

    std::mutex mutex;
    std::condition_variable work_cv;
    std::condition_variable exit_cv;
    std::deque<std::function<void()>> jobs;
    std::size_t alive = 0;
    std::size_t idle = 0;
    bool stopping = false;

    // A thread starts only when queued jobs outnumber idle threads and alive is below max_threads.
    // Example: max 2, one alive and idle thread, two queued jobs gives 2 > 1, so a second thread
    // starts. alive is counted before the thread exists, so concurrent submits cannot pass the
    // cap.
    bool submit(std::function<void()> job) {
        bool spawn = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            jobs.push_back(std::move(job));
            if (jobs.size() > idle && alive < max_threads) {
                ++alive;
                spawn = true;
            }
        }
        if (spawn) {
            try {
                std::thread([self = shared_from_this()] { self->work(); }).detach();
            } catch (const std::system_error&) {
                std::lock_guard lock(mutex);
                --alive;  // the queued job waits for a running thread
                exit_cv.notify_all();
            }
        }
        // Runs even after a spawn, because an idle thread may take the job before the new thread
        // is running.
        work_cv.notify_one();
        return true;
    }

    void work() {
        std::unique_lock lock(mutex);
        while (true) {
            ++idle;
            bool has_work;
            // Only threads above min_threads, in a pool with a positive keep_alive, time out.
            // After keep_alive with no job, has_work is false and the thread ends. The worker pool
            // has min equal to max, so its threads wait without limit.
            if (keep_alive.count() > 0 && alive > min_threads) {
                has_work = work_cv.wait_for(lock, keep_alive, [this] { return stopping || !jobs.empty(); });
            } else {
                work_cv.wait(lock, [this] { return stopping || !jobs.empty(); });
                has_work = true;
            }
            --idle;
            // A thread leaves only when the queue is empty, so after stop() the remaining jobs
            // still run. A spurious wake or a timed-out wait that a job then beat loops back
            // instead.
            if (jobs.empty()) {
                if (stopping || !has_work) break;
                continue;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();  // guarded by the caller
            lock.lock();
        }
        --alive;
        exit_cv.notify_all();
    }

    // Stops taking jobs; the threads finish the queue and end. True when all ended before the deadline.
    bool stop(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        stopping = true;
        work_cv.notify_all();
        return exit_cv.wait_until(lock, deadline, [this] { return alive == 0; });
    }

    std::size_t threads() {
        std::lock_guard lock(mutex);
        return alive;
    }
};

// pending counts tasks that were accepted and have not finished, and drained is signalled as each
// one finishes. live maps each pending task to a weak pointer, so shutdown can reach it without
// keeping it alive.
struct RuntimeState {
    std::shared_ptr<Pool> workers = std::make_shared<Pool>();
    std::shared_ptr<Pool> blocking = std::make_shared<Pool>();

    std::mutex mutex;
    std::condition_variable drained;
    std::size_t pending = 0;
    bool shut_down = false;
    std::unordered_map<TaskState*, std::weak_ptr<TaskState>> live;
};

}  // namespace detail

// ---- cancellation ----------------------------------------------------------------------------------

CancelRegistration::CancelRegistration(std::shared_ptr<detail::CancelState> state, std::size_t id)
    : state_(std::move(state)), id_(id) {}
CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
// Removes this registration's own callback first, waiting if it is running. It then takes over the
// other's, whose id becomes 0 so its destructor does nothing.
CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
    if (this != &other) {
        if (state_ && id_ != 0) state_->remove(id_);
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}
CancelRegistration::~CancelRegistration() {
    if (state_ && id_ != 0) state_->remove(id_);
}

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

bool CancelToken::is_cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void CancelToken::cancel() const { state_->cancel(); }

// The check and the insert share one lock with cancel(). A callback is therefore either in the map
// before the swap or sees cancelled and runs at once. Ids start at 1, so id 0 means no
// registration.
CancelRegistration CancelToken::on_cancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            std::size_t id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(callback));
            return CancelRegistration(state_, id);
        }
    }
    run_guarded("cancel callback", callback);
    return CancelRegistration();
}

bool CancelToken::wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, timeout, [this] { return state_->cancelled; });
}

// ---- task handles --------------------------------------------------------------------------------------

bool TaskHandle::is_finished() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

void TaskHandle::cancel() const {
    if (state_) state_->cancel->cancel();
}

bool TaskHandle::wait_for(std::chrono::milliseconds timeout) const {
    if (!state_) return true;
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, timeout, [this] { return state_->finished; });
}

bool TaskHandle::succeeded() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->finished && state_->succeeded;
}

// ---- runtime -------------------------------------------------------------------------------------------

namespace {

// Uses the reported core count, or 2 when that is 0 (unknown), clamped to 2..8: 1 core gives 2, 4
// gives 4, 16 gives 8.
std::size_t default_workers() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores == 0 ? 2 : cores, 2, 8);
}

TaskHandle start_task(const std::shared_ptr<detail::RuntimeState>& runtime, detail::Pool& pool,
                      AsyncRuntime::Body body, const char* kind) {
    auto task = std::make_shared<detail::TaskState>();
    {
        std::lock_guard lock(runtime->mutex);
        // A task refused here gets a handle that is already finished and not succeeded, and it
        // never counts as pending.
        if (runtime->shut_down) {
            task->finish(false);
            return TaskHandle(task);
        }
        ++runtime->pending;
        runtime->live.emplace(task.get(), task);
    }
    // The job owns the runtime state, the task and the body. The cancel check right before the
    // body lets a task cancelled while queued finish as not succeeded without running.
    auto job = [runtime, task, body = std::move(body), kind] {
        bool ok = false;
        {
            std::lock_guard lock(task->cancel->mutex);
            ok = !task->cancel->cancelled;
        }
        if (ok) {
            CancelToken token(task->cancel);
            ok = run_guarded(kind, [&] { body(token); });
        }
        task->finish(ok);
        {
            std::lock_guard lock(runtime->mutex);
            runtime->live.erase(task.get());
            --runtime->pending;
        }
        runtime->drained.notify_all();
    };
    // The pool is already stopping. This undoes the registration just made and wakes shutdown's
    // drain wait, so pending stays exact.
    if (!pool.submit(job)) {
        task->finish(false);
        std::lock_guard lock(runtime->mutex);
        runtime->live.erase(task.get());
        --runtime->pending;
        runtime->drained.notify_all();
    }
    return TaskHandle(task);
}

}  // namespace

AsyncRuntime::AsyncRuntime(RuntimeOptions options) : state_(std::make_shared<detail::RuntimeState>()) {
    // 0 selects default_workers() and other values are capped at 64. The worker pool's min equals
    // its max, so it never shrinks. blocking_cap is raised to at least 1.
    std::size_t workers = options.workers == 0 ? default_workers() : std::min<std::size_t>(options.workers, 64);
    state_->workers->name = "worker";
    state_->workers->min_threads = workers;
    state_->workers->max_threads = workers;
    state_->blocking->name = "blocking";
    state_->blocking->min_threads = 0;
    state_->blocking->max_threads = std::max<std::size_t>(1, options.blocking_cap);
    state_->blocking->keep_alive = options.blocking_keep_alive;
}

AsyncRuntime::~AsyncRuntime() { shutdown(std::chrono::milliseconds(2000)); }

TaskHandle AsyncRuntime::spawn(Body body) { return start_task(state_, *state_->workers, std::move(body), "async task"); }

TaskHandle AsyncRuntime::spawn(std::function<void()> body) {
    return spawn(Body([body = std::move(body)](const CancelToken&) { body(); }));
}

TaskHandle AsyncRuntime::spawn_blocking(Body body) {
    return start_task(state_, *state_->blocking, std::move(body), "blocking task");
}

TaskHandle AsyncRuntime::spawn_blocking(std::function<void()> body) {
    return spawn_blocking(Body([body = std::move(body)](const CancelToken&) { body(); }));
}

std::size_t AsyncRuntime::worker_count() const { return state_->workers->max_threads; }
std::size_t AsyncRuntime::blocking_cap() const { return state_->blocking->max_threads; }
std::size_t AsyncRuntime::blocking_threads() const { return state_->blocking->threads(); }

std::size_t AsyncRuntime::pending_tasks() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

std::size_t AsyncRuntime::shutdown(std::chrono::milliseconds budget) {
    // Cancelling happens outside the lock, since callbacks run arbitrary code. left is read when
    // pending reaches zero or at the deadline, before the pools stop. Both pools share that same
    // deadline, so a slow drain leaves them no extra time.
    auto deadline = std::chrono::steady_clock::now() + budget;
    std::vector<std::shared_ptr<detail::TaskState>> live;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shut_down) return 0;
        state_->shut_down = true;
        for (auto& [key, weak] : state_->live) {
            if (auto task = weak.lock()) live.push_back(std::move(task));
        }
    }
    for (const auto& task : live) task->cancel->cancel();
    live.clear();
    std::size_t left = 0;
    {
        std::unique_lock lock(state_->mutex);
        state_->drained.wait_until(lock, deadline, [this] { return state_->pending == 0; });
        left = state_->pending;
    }
    state_->workers->stop(deadline);
    state_->blocking->stop(deadline);
    return left;
}

}  // namespace orlavo::framework
