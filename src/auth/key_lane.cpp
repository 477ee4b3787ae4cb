#include "auth/key_lane.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/panic.hpp"

namespace orlavo::auth {

namespace detail {

struct KeyLaneState {
    std::size_t capacity = KeyLane::kCapacity;
    framework::CancelToken cancel;  // cancelled by shutdown

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<KeyLane::Job> queue;
    std::optional<framework::Thread> thread;  // set with the first job
    bool stopping = false;
    bool exited = false;

    void work();
};

// The lane whose thread this is, so that a lane ended by one of its own jobs does not join itself.
thread_local const KeyLaneState* lane_of_this_thread = nullptr;

void KeyLaneState::work() {
    lane_of_this_thread = this;
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) break;
        KeyLane::Job job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        framework::run_guarded("session key", [&] { job(cancel); });
        // Released outside the lock: the job may hold the last reference to the store, whose end stops
        // this lane.
        job = nullptr;
        lock.lock();
    }
    exited = true;
    changed.notify_all();
}

}  // namespace detail

KeyLane::KeyLane(std::size_t capacity) : state_(std::make_shared<detail::KeyLaneState>()) {
    state_->capacity = capacity;
}

KeyLane::~KeyLane() { shutdown(kJoinLimit); }

bool KeyLane::submit(Job job) {
    detail::KeyLaneState& lane = *state_;
    std::lock_guard lock(lane.mutex);
    if (lane.stopping || lane.queue.size() >= lane.capacity) return false;
    if (!lane.thread) {
        auto started = framework::spawn_thread("session-key", [state = state_] { state->work(); });
        if (!started) return false;
        lane.thread.emplace(std::move(*started));
    }
    lane.queue.push_back(std::move(job));
    lane.changed.notify_all();
    return true;
}

bool KeyLane::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Held here: a dropped job may own what owns this lane.
    const std::shared_ptr<detail::KeyLaneState> state = state_;
    detail::KeyLaneState& lane = *state;
    std::deque<Job> dropped;
    std::optional<framework::Thread> thread;
    {
        std::lock_guard lock(lane.mutex);
        if (lane.stopping) return true;
        lane.stopping = true;
        dropped.swap(lane.queue);
        thread = std::exchange(lane.thread, std::nullopt);
    }
    lane.changed.notify_all();
    lane.cancel.cancel();
    dropped.clear();
    if (!thread) return true;
    if (detail::lane_of_this_thread == &lane) {
        thread->detach();
        return true;
    }
    bool exited = false;
    {
        std::unique_lock lock(lane.mutex);
        exited = lane.changed.wait_until(lock, deadline, [&lane] { return lane.exited; });
    }
    if (exited) {
        (void)thread->join();  // its loop has ended: only the thread's own end is left
    } else {
        thread->detach();  // it holds the lane's state and what its job uses
    }
    return exited;
}

}  // namespace orlavo::auth
