#include "backend/service_readiness.hpp"

#include <algorithm>
#include <array>

namespace orlavo::backend {

namespace {

// Unicode's White_Space characters as UTF-8. In valid UTF-8 a line that ends with one of these sequences
// ends with that character: a lead byte is never a continuation byte.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string_view trim_end(std::string_view text) {
    for (;;) {
        auto space = std::find_if(kWhiteSpace.begin(), kWhiteSpace.end(),
                                  [&](std::string_view candidate) { return text.ends_with(candidate); });
        if (space == kWhiteSpace.end()) return text;
        text.remove_suffix(space->size());
    }
}

constexpr auto kSlice = std::chrono::milliseconds(10);

}  // namespace

bool is_readiness_line(std::string_view line, std::uint16_t port) {
    line = trim_end(line);
    if (!line.starts_with(kReadinessPrefix)) return false;
    std::string_view number = line.substr(kReadinessPrefix.size());
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return false;
    std::uint32_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return false;
    }
    return value == port;
}

ReadinessSender& ReadinessSender::operator=(ReadinessSender&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ReadinessSender::send() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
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
    state_.reset();
}

ReadinessReceiver::~ReadinessReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    state_->messages = 0;
}

ReadinessReceiver::Received ReadinessReceiver::wait_for(std::chrono::nanoseconds real_time) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::max(real_time, std::chrono::nanoseconds(0)),
                             [this] { return state_->messages > 0 || !state_->sender_open; });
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
        std::chrono::nanoseconds slice = now >= deadline ? std::chrono::nanoseconds(0)
                                                         : std::min<std::chrono::nanoseconds>(deadline - now, kSlice);
        switch (receiver.wait_for(slice)) {
            case ReadinessReceiver::Received::message: return Readiness::announced;
            case ReadinessReceiver::Received::closed: return Readiness::output_ended;
            case ReadinessReceiver::Received::nothing: break;
        }
        if (clock.steady_now() >= deadline) return Readiness::timed_out;
    }
}

}  // namespace orlavo::backend
