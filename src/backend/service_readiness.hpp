#pragma once
// How a start learns that the service it spawned is listening: the rule for the announcement line, and the
// channel that carries the announcement from the output reader to the waiting start.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"

namespace orlavo::backend {

inline constexpr std::string_view kReadinessPrefix = "Control server on http://127.0.0.1:";
inline constexpr std::chrono::seconds kReadinessTimeout{15};

// True when the line, without its trailing whitespace, is the prefix followed by a decimal number (digits
// with an optional leading "+", no overflow of 16 bits) equal to the port. Leading whitespace or anything
// after the number is no announcement.
bool is_readiness_line(std::string_view line, std::uint16_t port);

namespace detail {
struct ReadinessState {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t messages = 0;
    bool sender_open = true;
    bool receiver_open = true;
};
}  // namespace detail

// The reader's end. Dropping it (or close()) tells the receiver that no announcement will come.
class ReadinessSender {
public:
    explicit ReadinessSender(std::shared_ptr<detail::ReadinessState> state) : state_(std::move(state)) {}
    ReadinessSender(ReadinessSender&&) noexcept = default;
    ReadinessSender& operator=(ReadinessSender&& other) noexcept;
    ReadinessSender(const ReadinessSender&) = delete;
    ReadinessSender& operator=(const ReadinessSender&) = delete;
    ~ReadinessSender() { close(); }

    // One announcement; dropped when nobody waits any more.
    void send();
    void close();

private:
    std::shared_ptr<detail::ReadinessState> state_;
};

// The start's end.
class ReadinessReceiver {
public:
    enum class Received { message, closed, nothing };

    explicit ReadinessReceiver(std::shared_ptr<detail::ReadinessState> state) : state_(std::move(state)) {}
    ReadinessReceiver(ReadinessReceiver&&) noexcept = default;
    ReadinessReceiver& operator=(ReadinessReceiver&&) = delete;
    ReadinessReceiver(const ReadinessReceiver&) = delete;
    ReadinessReceiver& operator=(const ReadinessReceiver&) = delete;
    ~ReadinessReceiver();

    // Takes one announcement when there is one, waiting at most `real_time` for it (zero does not wait);
    // `closed` once the sender has gone and every announcement has been taken.
    Received wait_for(std::chrono::nanoseconds real_time);

private:
    std::shared_ptr<detail::ReadinessState> state_;
};

std::pair<ReadinessSender, ReadinessReceiver> make_readiness_channel();

enum class Readiness { announced, output_ended, timed_out, given_up };

// Waits until an announcement arrives, the sender goes, `limit` of the clock's time has passed, or `give_up`
// (when given) is set. The channel is watched in short slices of real time while the clock decides when
// the limit is reached, so a clock that a test moves by hand ends the wait without the real time passing.
Readiness wait_for_readiness(ReadinessReceiver& receiver, platform::Clock& clock,
                             std::chrono::nanoseconds limit = kReadinessTimeout,
                             const std::atomic<bool>* give_up = nullptr);

}  // namespace orlavo::backend
