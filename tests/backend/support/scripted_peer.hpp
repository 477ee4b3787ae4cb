#pragma once
// A loopback TCP peer that plays the speech service: it accepts one connection, reads the request, answers
// scripted bytes and closes, or answers part of them and then falls silent until it is dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/loopback_tcp.hpp"

namespace orlavo::testing {

class ScriptedPeer {
public:
    enum class Ending { close, fall_silent };

    explicit ScriptedPeer(std::string answer, Ending ending = Ending::close);
    ~ScriptedPeer();  // wakes a silent peer and joins its thread
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // The request bytes as received (complete once the client has its answer).
    std::string received();
    // Waits (at most 5 s) until the peer has handled its one connection.
    bool wait_done();

private:
    void serve();

    std::string answer_;
    Ending ending_;
    platform::TcpListener listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string received_;
    bool done_ = false;
    bool stop_ = false;
};

// "HTTP/1.1 <status> OK\r\nContent-Type: application/json\r\n\r\n<body>".
std::string http_answer(int status, const std::string& body);

}  // namespace orlavo::testing
