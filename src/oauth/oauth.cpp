/*
 * Counts running callback server threads under servers_mutex_; server_ended wakes every waiter,
 * and wait_for_servers returns true once the count is zero or false if the timeout passes first.
 */
#include "oauth/oauth.hpp"

namespace orlavo::oauth {

void OAuth::server_started() {
    std::lock_guard lock(servers_mutex_);
    ++running_servers_;
}

void OAuth::server_ended() {
    std::lock_guard lock(servers_mutex_);
    --running_servers_;
    servers_done_.notify_all();
}

bool OAuth::wait_for_servers(std::chrono::milliseconds timeout) {
    std::unique_lock lock(servers_mutex_);
    return servers_done_.wait_for(lock, timeout, [this] { return running_servers_ == 0; });
}

}  // namespace orlavo::oauth
