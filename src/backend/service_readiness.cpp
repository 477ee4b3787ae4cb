/*
 * Recognises the service's readiness line and carries the announcement from the reader thread to
 * the waiting start over a small channel. The sender and the receiver share one mutex-guarded
 * state holding a message count and two open flags. wait_for_readiness polls the receiver in
 * slices of at most 10 ms, so the give-up flag and the injected clock's deadline are checked
 * between waits.
 */
#include "backend/service_readiness.hpp"

#include "util/unicode_space.hpp"

namespace orlavo::backend {

namespace {

constexpr auto kSlice = std::chrono::milliseconds(10);

}  // namespace

bool is_readiness_line(std::string_view line, std::uint16_t port) {
    // Trailing Unicode spaces are ignored, but a space between the prefix and the number fails the
    // digit check.
    line = util::trim_unicode_space_end(line);
    if (!line.starts_with(kReadinessPrefix)) return false;
    std::string_view number = line.substr(kReadinessPrefix.size());
    // One leading plus sign is allowed: "+8765" reads as 8765, while "++8765" fails at the second
    // sign.
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return false;
    std::uint32_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit prevents overflow: "99999" passes 65535 and fails, while
        // "008765" still matches port 8765.
        if (value > 0xFFFF) return false;
    }
    return value == port;
}

ReadinessSender& ReadinessSender::operator=(ReadinessSender&& other) noexcept {
    if (this != &other) {
        // The old channel is closed first, so a receiver waiting on it wakes and sees it closed.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ReadinessSender::send() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    // Once the receiver is gone, a send is dropped rather than counted.
    if (!state_->receiver_open) return;
    ++state_->messages;
    state_->changed.notify_all();
}

void ReadinessSender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_open = false;
        state_->changed.notify_all();
    }
    // Dropping the shared state makes every later send or close on this sender do nothing.
    state_.reset();
}

ReadinessReceiver::~ReadinessReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    // Clearing the flag and the count makes any later send a no-op.
    state_->messages = 0;
}

ReadinessReceiver::Received ReadinessReceiver::wait_for(std::chrono::nanoseconds real_time) {
    std::unique_lock lock(state_->mutex);
    // Negative times are clamped to zero, which checks the condition once without blocking.
    state_->changed.wait_for(lock, std::max(real_time, std::chrono::nanoseconds(0)),
                             [this] { return state_->messages > 0 || !state_->sender_open; });
    // A pending message wins over a closed sender, so an announcement sent just before close is
    // still delivered.
    if (state_->messages > 0) {
        --state_->messages;
        return Received::message;
    }
    return state_->sender_open ? Received::nothing : Received::closed;
}

std::pair<ReadinessSender, ReadinessReceiver> make_readiness_channel() {
    auto state = std::make_shared<detail::ReadinessState>();
    return {ReadinessSender(state), ReadinessReceiver(state)};
}

Readiness wait_for_readiness(ReadinessReceiver& receiver, platform::Clock& clock, std::chrono::nanoseconds limit,
                             const std::atomic<bool>* give_up) {
    const auto deadline = clock.steady_now() + limit;
    for (;;) {
        if (give_up && give_up->load()) return Readiness::given_up;
        auto now = clock.steady_now();
        // Past the deadline the slice is zero, so one last check without blocking runs; for
        // example, 25 ms left gives a 10 ms slice.
        std::chrono::nanoseconds slice = now >= deadline ? std::chrono::nanoseconds(0)
                                                         : std::min<std::chrono::nanoseconds>(deadline - now, kSlice);
        switch (receiver.wait_for(slice)) {
            case ReadinessReceiver::Received::message: return Readiness::announced;
            case ReadinessReceiver::Received::closed: return Readiness::output_ended;
            case ReadinessReceiver::Received::nothing: break;
        }
        // The deadline is tested after the wait, so a message arriving in the final slice still
        // counts as announced.
        if (clock.steady_now() >= deadline) return Readiness::timed_out;
    }
}

}  // namespace orlavo::backend
