#pragma once
// The session key's own thread. Requests that must ask the key holder (to load or make the key) run there
// one after another, as the key lock would run them anyway, so that a holder which keeps its caller waiting
// (a locked keyring whose unlock prompt is still open) holds up only other key requests, never the async
// runtime's workers. Requests wait in a bounded queue, long enough for the bursts a page sends at start (some
// forty reads at once), that stops only a flood; the thread starts with the first one.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "framework/async_runtime.hpp"

namespace orlavo::auth {

namespace detail {
struct KeyLaneState;
}  // namespace detail

class KeyLane {
public:
    // A job holds whatever it uses (the store included): the thread may outlive the lane's owner.
    using Job = std::function<void(const framework::CancelToken&)>;

    static constexpr std::size_t kCapacity = 256;
    static constexpr std::chrono::milliseconds kJoinLimit{2000};

    explicit KeyLane(std::size_t capacity = kCapacity);
    ~KeyLane();  // shutdown(kJoinLimit)
    KeyLane(const KeyLane&) = delete;
    KeyLane& operator=(const KeyLane&) = delete;

    // Queues the job behind the others. False, with the job dropped unrun, when `capacity` jobs are already
    // waiting, the lane has stopped, or its thread cannot be started.
    bool submit(Job job);

    // Takes no more jobs, drops the waiting ones unrun, cancels the running one's token and joins the
    // thread, waiting at most `limit`; a thread still inside a job then is detached, as is the lane's own
    // thread when one of its jobs ends the lane. True when no thread was left running. Later calls return
    // at once.
    bool shutdown(std::chrono::milliseconds limit = kJoinLimit);

private:
    std::shared_ptr<detail::KeyLaneState> state_;
};

}  // namespace orlavo::auth
