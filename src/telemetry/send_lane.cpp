#include "telemetry/send_lane.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "framework/panic.hpp"

namespace orlavo::telemetry {

namespace detail {

struct SendState {
    framework::CancelToken token;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;

    bool is_finished() {
        std::lock_guard lock(mutex);
        return finished;
    }

    // A lane thread claims the send before it runs the body; false when it was cancelled first.
    bool begin() {
        std::lock_guard lock(mutex);
        if (finished) return false;
        started = true;
        return true;
    }

    void finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }

    void cancel() {
        token.cancel();
        {
            std::lock_guard lock(mutex);
            if (started || finished) return;  // a running body sees its token
            finished = true;
        }
        changed.notify_all();
    }
};

struct Worker {
    // Set once the thread has started. (Optional because framework::Thread cannot be default-constructed
    // outside the framework.)
    std::optional<framework::Thread> thread;
    bool exited = false;  // under the lane's mutex
};

// The lane thread running on this thread, so that a lane stopped from one of its own threads does not wait
// for, or join, itself.
thread_local const Worker* current_worker = nullptr;

struct QueuedSend {
    std::shared_ptr<SendState> state;
    SendLane::Body body;
};

struct LaneState : std::enable_shared_from_this<LaneState> {
    SendLaneOptions options;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable worker_exited;
    std::deque<QueuedSend> queue;
    std::vector<std::shared_ptr<SendState>> running;
    std::vector<std::shared_ptr<Worker>> workers;
    std::size_t alive = 0;
    bool stopping = false;
    SendLaneCounts counts;  // accepted, dropped and most_queued; the rest is read when asked

    // Under mutex. A thread that cannot be started leaves the send queued for a thread that a later send
    // starts.
    void start_worker() {
        auto worker = std::make_shared<Worker>();
        auto spawned = framework::spawn_thread("telemetry-send", [self = shared_from_this(), worker] {
            self->work(*worker);
        });
        if (!spawned) return;
        worker->thread.emplace(std::move(*spawned));
        workers.push_back(std::move(worker));
        ++alive;
    }

    void work(Worker& self) {
        current_worker = &self;
        std::unique_lock lock(mutex);
        while (true) {
            work_ready.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) break;  // shutdown has cancelled what was queued
            QueuedSend next = std::move(queue.front());
            queue.pop_front();
            bool claimed = next.state->begin();
            if (claimed) running.push_back(next.state);
            lock.unlock();
            if (claimed) {
                framework::run_guarded("telemetry send", [&] { next.body(next.state->token); });
                next.state->finish();
            }
            // Released outside the lock: the body may hold the last reference to the telemetry service, whose
            // end stops this lane.
            next.body = nullptr;
            lock.lock();
            if (claimed) std::erase(running, next.state);
        }
        self.exited = true;
        --alive;
        worker_exited.notify_all();
    }
};

}  // namespace detail

SendHandle SendHandle::make() { return SendHandle(std::make_shared<detail::SendState>()); }

bool SendHandle::is_finished() const { return !state_ || state_->is_finished(); }

void SendHandle::cancel() const {
    if (state_) state_->cancel();
}

bool SendHandle::wait_for(std::chrono::milliseconds timeout) const {
    if (!state_) return true;
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this] { return state_->finished; });
}

SendLane::SendLane(SendLaneOptions options) : state_(std::make_shared<detail::LaneState>()) {
    state_->options = options;
    state_->options.threads = std::max<std::size_t>(1, options.threads);
}

SendLane::~SendLane() { shutdown(join_limit); }

bool SendLane::submit(const SendHandle& handle, Body body) {
    if (!handle.state_) return false;
    detail::LaneState& lane = *state_;
    std::vector<detail::QueuedSend> released;  // destroyed after the lock, as in work()
    {
        std::lock_guard lock(lane.mutex);
        if (handle.state_->is_finished()) return false;
        if (!lane.stopping) {
            // Sends cancelled while they waited give their places back first.
            for (auto it = lane.queue.begin(); it != lane.queue.end();) {
                if (it->state->is_finished()) {
                    released.push_back(std::move(*it));
                    it = lane.queue.erase(it);
                } else {
                    ++it;
                }
            }
            if (lane.queue.size() < lane.options.capacity) {
                lane.queue.push_back({handle.state_, std::move(body)});
                ++lane.counts.accepted;
                lane.counts.most_queued = std::max(lane.counts.most_queued, lane.queue.size());
                if (lane.alive < lane.options.threads) lane.start_worker();
                lane.work_ready.notify_one();
                return true;
            }
            ++lane.counts.dropped;
        }
    }
    handle.state_->finish();
    return false;
}

SendLaneCounts SendLane::counts() const {
    std::lock_guard lock(state_->mutex);
    SendLaneCounts counts = state_->counts;
    counts.queued = state_->queue.size();
    counts.threads = state_->alive;
    return counts;
}

bool SendLane::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    detail::LaneState& lane = *state_;
    std::deque<detail::QueuedSend> queued;
    std::vector<std::shared_ptr<detail::SendState>> running;
    {
        std::lock_guard lock(lane.mutex);
        lane.stopping = true;
        queued.swap(lane.queue);
        running = lane.running;
    }
    lane.work_ready.notify_all();
    for (const auto& send : queued) send.state->cancel();
    for (const auto& state : running) state->cancel();
    queued.clear();

    std::vector<std::pair<std::shared_ptr<detail::Worker>, bool>> ending;  // each thread, and whether it ended
    {
        std::unique_lock lock(lane.mutex);
        auto others_ended = [&lane] {
            return std::ranges::all_of(lane.workers, [](const std::shared_ptr<detail::Worker>& worker) {
                return worker->exited || worker.get() == detail::current_worker;
            });
        };
        lane.worker_exited.wait_until(lock, deadline, others_ended);
        for (auto& worker : lane.workers) {
            bool ended = worker->exited && worker.get() != detail::current_worker;
            ending.emplace_back(std::move(worker), ended);
        }
        lane.workers.clear();
    }
    bool all_joined = true;
    for (auto& [worker, ended] : ending) {
        if (ended) {
            (void)worker->thread->join();  // its body has returned: only the thread's own end is left
        } else {
            worker->thread->detach();
            if (worker.get() != detail::current_worker) all_joined = false;
        }
    }
    return all_joined;
}

}  // namespace orlavo::telemetry
