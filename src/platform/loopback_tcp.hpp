#pragma once
// TCP on the IPv4 loopback address (127.0.0.1) only.
//
// Time-outs are bounds on one blocking step (a connect, an accept, one read, one write), never on a
// whole exchange. A read or write that runs out of time fails with std::errc::timed_out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

class TcpStream {
public:
    // Connects to 127.0.0.1:port, giving up after `timeout` (std::errc::timed_out); a port where
    // nothing listens gives std::errc::connection_refused. The stream is blocking, with no read or
    // write time-out until one is set.
    static std::expected<TcpStream, std::error_code> connect(std::uint16_t port, std::chrono::nanoseconds timeout);

    explicit TcpStream(UniqueFd fd) : fd_(std::move(fd)) {}

    // SO_RCVTIMEO / SO_SNDTIMEO, rounded up to whole microseconds. Zero or less means one
    // microsecond, never "no limit".
    std::expected<void, std::error_code> set_read_timeout(std::chrono::nanoseconds timeout);
    std::expected<void, std::error_code> set_write_timeout(std::chrono::nanoseconds timeout);

    // Sends every byte, resending the rest after a partial send. A peer that has gone gives EPIPE
    // or ECONNRESET, never SIGPIPE (MSG_NOSIGNAL).
    std::expected<void, std::error_code> send_all(std::string_view bytes);
    // Blocks until some bytes arrive; 0 means the peer has closed its side.
    std::expected<std::size_t, std::error_code> read_some(std::span<char> buffer);
    // Everything until the peer closes. More than `max_bytes` fails with std::errc::message_size.
    std::expected<std::string, std::error_code> read_to_end(std::size_t max_bytes);

    // Ends the sending side (the peer reads the end of the stream); reading goes on.
    void shutdown_write();
    void close() { fd_.reset(); }
    bool is_open() const { return static_cast<bool>(fd_); }

    // The ports of the two ends (0 when they cannot be read).
    std::uint16_t local_port() const;
    std::uint16_t peer_port() const;

private:
    UniqueFd fd_;
};

class TcpListener {
public:
    // Binds 127.0.0.1:port (0 picks a free port) with SO_REUSEADDR, which on Linux lets a relaunch
    // bind a port that still has connections in TIME_WAIT but never lets two listeners share one;
    // SO_REUSEPORT is never set. A port in use gives std::errc::address_in_use.
    static std::expected<TcpListener, std::error_code> listen(std::uint16_t port, int backlog = 128);

    // The bound port.
    std::uint16_t port() const;

    // Waits at most `timeout` for a connection (std::errc::timed_out when none comes); zero or less
    // takes only one that is already waiting. The accepted stream is blocking, without time-outs.
    std::expected<TcpStream, std::error_code> accept(std::chrono::nanoseconds timeout);

    void close() { fd_.reset(); }
    bool is_open() const { return static_cast<bool>(fd_); }

private:
    explicit TcpListener(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace orlavo::platform
