/*
 * Runs a one-shot loopback server on a background thread. The constructor binds a free port and
 * starts serve(). serve() waits up to 5 s for a single connection and reads until the request head
 * and its Content-Length body have arrived. It stores the request, sends the scripted answer, and
 * then either closes or, for fall_silent, keeps the connection open until the destructor sets
 * stop_. received_, done_ and stop_ are shared under mutex_ and signalled through cv_, and the
 * destructor wakes the thread and joins it.
 */
#include "backend/support/scripted_peer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <span>

namespace orlavo::testing {

namespace {

using namespace std::chrono_literals;

// Port 0 lets the system pick a free port, which is read back through port(); a failed listen
// throws, so the test fails at construction.
platform::TcpListener listen_anywhere() {
    auto listener = platform::TcpListener::listen(0);
    if (!listener) throw std::runtime_error("cannot listen: " + listener.error().message());
    return std::move(*listener);
}

// True once the bytes hold a whole request: the head and as many body bytes as Content-Length says.
bool request_complete(const std::string& bytes) {
    auto head_end = bytes.find("\r\n\r\n");
    if (head_end == std::string::npos) return false;
    constexpr std::string_view kLength = "Content-Length: ";
    auto at = bytes.find(kLength);
    // With no Content-Length in the head, or only one found past the blank line in the body, the
    // request has no body and is whole at the blank line.
    if (at == std::string::npos || at > head_end) return true;
    std::size_t length = std::stoul(bytes.substr(at + kLength.size()));
    // For a head whose blank line starts at index 100 and a Content-Length of 5, the request is
    // whole at 100 + 4 + 5 = 109 bytes.
    return bytes.size() >= head_end + 4 + length;
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::string answer, Ending ending)
    : answer_(std::move(answer)), ending_(ending), listener_(listen_anywhere()) {
    // The port is set before the thread starts, so port() reads it without the lock.
    port_ = listener_.port();
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void ScriptedPeer::serve() {
    // If no client connects within 5 s, or accept fails, the peer goes straight to marking itself
    // done.
    auto stream = listener_.accept(5s);
    if (stream) {
        std::string request;
        (void)stream->set_read_timeout(5s);
        std::array<char, 4096> buffer{};
        while (!request_complete(request)) {
            auto got = stream->read_some(std::span<char>(buffer));
            // An error, a timeout or a closed connection ends the read with whatever has arrived,
            // so received_ can hold a partial request.
            if (!got || *got == 0) break;
            request.append(buffer.data(), *got);
        }
        {
            std::lock_guard lock(mutex_);
            received_ = request;
        }
        (void)stream->send_all(answer_);
        if (ending_ == Ending::fall_silent) {
            std::unique_lock lock(mutex_);
            // The wait is bounded at 10 s, so the peer finishes even if it is never stopped; the
            // destructor's stop_ ends it early.
            cv_.wait_for(lock, 10s, [this] { return stop_; });
        }
        stream->close();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
}

std::string ScriptedPeer::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool ScriptedPeer::wait_done() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 5s, [this] { return done_; });
}

std::string http_answer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: application/json\r\n\r\n" + body;
}

}  // namespace orlavo::testing
