#pragma once
// The telemetry sends' own lane: a few threads and a bounded queue, apart from the application's async
// runtime, so that an analytics or error host that never answers holds up only other sends, never a command.
//
// When the queue is full the newest send is refused (and counted). A full queue means a burst of events that
// the hosts cannot take (typically one failure repeated many times); the sends already queued are the ones
// that started the burst and tell most about it, and refusing at the door cancels nothing that was accepted.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "framework/async_runtime.hpp"

namespace orlavo::telemetry {

namespace detail {
struct SendState;
struct LaneState;
}  // namespace detail

// One send. Made before it is queued, so that it can be tracked (and cancelled) before its body may run.
// Any thread may call it.
class SendHandle {
public:
    static SendHandle make();
    SendHandle() = default;

    // True once the body has returned, or when it will never run: cancelled while queued, refused by a full
    // queue or by a stopped lane.
    bool is_finished() const;
    // Asks the body to stop (its token reports cancelled); a send that has not started never starts.
    void cancel() const;
    // Waits for is_finished; true when it came within the time-out.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    friend class SendLane;
    explicit SendHandle(std::shared_ptr<detail::SendState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::SendState> state_;
};

struct SendLaneOptions {
    std::size_t threads = 2;
    std::size_t capacity = 64;  // sends waiting for a thread
};

struct SendLaneCounts {
    std::size_t accepted = 0;     // sends queued
    std::size_t dropped = 0;      // sends refused because the queue was full
    std::size_t queued = 0;       // sends waiting now
    std::size_t most_queued = 0;  // the most that ever waited at once
    std::size_t threads = 0;      // lane threads alive now
};

// Every member may be called from any thread, one of the lane's own included.
class SendLane {
public:
    using Body = std::function<void(const framework::CancelToken&)>;

    explicit SendLane(SendLaneOptions options = {});
    ~SendLane();  // shutdown(join_limit)
    SendLane(const SendLane&) = delete;
    SendLane& operator=(const SendLane&) = delete;

    // How long shutdown waits for the threads by default: a cancelled request ends at libcurl's next progress
    // call, which comes at least once a second.
    static constexpr std::chrono::milliseconds join_limit{2000};

    // Queues the body as the handle's send and starts a thread when fewer than `threads` are alive. False,
    // with the handle finished, when the queue is full (counted as dropped) or the lane has stopped; also
    // false, and not counted, when the handle was cancelled before it got here.
    bool submit(const SendHandle& handle, Body body);

    SendLaneCounts counts() const;

    // Takes no more sends, cancels the queued and the running ones, and joins the threads, waiting at most
    // `limit` for them to end. A thread still inside a body that ignores its cancellation then is detached
    // (it owns what it uses); so is the calling thread when it is one of the lane's. True when every other
    // thread was joined. Later calls return at once.
    bool shutdown(std::chrono::milliseconds limit = join_limit);

private:
    std::shared_ptr<detail::LaneState> state_;
};

}  // namespace orlavo::telemetry
