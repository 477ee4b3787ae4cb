#pragma once
// The loopback callback server: one plain thread per sign-in attempt, serving one connection at a time on
// the listener that oauth_open bound, until a valid callback, the 300 s limit, a listener failure, the
// attempt's end (its cancel flag) or a request for an attempt that is no longer current.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "platform/clock.hpp"
#include "platform/loopback_tcp.hpp"

namespace orlavo::oauth {

inline constexpr std::chrono::seconds kAttemptLimit{300};
// How long the idle server waits for a connection before it looks at its cancel flag again.
inline constexpr std::chrono::milliseconds kIdlePoll{50};
// A read that brings nothing for this long ends the request head.
inline constexpr std::chrono::seconds kReadLimit{5};
// The whole head must arrive within this, so that a client trickling a byte at a time cannot hold the
// only server thread (and the port) for hours.
inline constexpr std::chrono::seconds kConnectionLimit{10};
inline constexpr std::size_t kReadStep = 2048;
inline constexpr std::size_t kHeadCap = 16384;

// Why reading a request head stopped early; `complete` covers the blank line, the cap, the end of the
// stream, a read error and the read and connection limits.
enum class HeadStop { complete, cancelled, attempt_limit };

struct ReadHead {
    std::string bytes;  // at most kHeadCap + kReadStep - 1
    HeadStop stop = HeadStop::complete;
};

// Reads a request head in steps of at most 2,048 bytes until it holds CR LF CR LF or 16,384 bytes, the
// stream ends or fails, or a limit passes. Between reads it looks at the cancel flag and at the attempt's
// 300 s limit, measured from `attempt_start` on `clock`.
ReadHead read_request_head(platform::TcpStream& connection, platform::Clock& clock, const std::atomic<bool>& cancel,
                           platform::Clock::SteadyTime attempt_start);

// The thread body. Closes the listener and lets go of the flag when it ends; never logs a code.
void callback_server_thread(framework::AppHandle app, platform::TcpListener listener,
                            std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t attempt_id, std::string nonce);

}  // namespace orlavo::oauth
