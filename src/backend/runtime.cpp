/*
 * Implements the counter of starts in flight. Each Mark increments it under the mutex; its
 * destructor decrements it and wakes every waiter, and each waiter then re-checks for zero.
 */
#include "backend/runtime.hpp"

namespace orlavo::backend {

StartsInFlight::Mark::Mark(StartsInFlight& starts) : starts_(starts) {
    std::lock_guard lock(starts_.mutex_);
    ++starts_.count_;
}

StartsInFlight::Mark::~Mark() {
    std::lock_guard lock(starts_.mutex_);
    --starts_.count_;
    starts_.changed_.notify_all();
}

bool StartsInFlight::wait_until_none(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return count_ == 0; });
}

std::string local_token(const Runtime& runtime) {
    std::lock_guard lock(runtime.token_mutex);
    // The value is returned by value, so the copy stays valid after the lock is released.
    return runtime.token;
}

}  // namespace orlavo::backend
