#include "platform/loopback_tcp.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orlavo::platform {

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

std::unexpected<std::error_code> fail_with(std::errc error) { return std::unexpected(std::make_error_code(error)); }

// Port 0 lets bind pick a free port; port() reads back the port that was chosen.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::expected<UniqueFd, std::error_code> new_socket(int extra_flags) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | extra_flags, 0);
    if (fd < 0) return last_failure();
    return UniqueFd(fd);
}

std::expected<void, std::error_code> set_blocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return last_failure();
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) != 0) return last_failure();
    return {};
}

// Waits for `events` on `fd` until `deadline`: true when ready, false when the time ran out.
std::expected<bool, std::error_code> wait_tcp_ready(int fd, short events, steady_clock::time_point deadline) {
    for (;;) {
        // ceil rounds up, so 0.3 ms left becomes a 1 ms poll instead of a 0 ms one that would end
        // early. The clamp turns a time already past into 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
        int wait_ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
        pollfd watch{fd, events, 0};
        int ready = ::poll(&watch, 1, wait_ms);
        if (ready > 0) return true;
        if (ready == 0) {
            // Running out counts as expiry only when this poll had no time left; otherwise the
            // loop checks the clock again.
            if (wait_ms == 0) return false;
            continue;  // poll may wake a little early; the deadline decides
        }
        if (errno != EINTR) return last_failure();
    }
}

std::expected<void, std::error_code> set_timeout(int fd, int option, nanoseconds timeout) {
    // A zero timeval would switch the socket time-out off, so zero and negative values are raised
    // to 1 ns, which rounds up to 1 µs. Likewise 1.5 s becomes tv_sec 1 and tv_usec 500000.
    auto micros = std::chrono::ceil<std::chrono::microseconds>(std::max(timeout, nanoseconds(1)));
    timeval value{};
    value.tv_sec = static_cast<time_t>(micros.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(micros.count() % 1'000'000);
    if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) return last_failure();
    return {};
}

// A receive or send time-out shows as EAGAIN on a blocking socket.
std::error_code io_error() {
    // Only EAGAIN and EWOULDBLOCK, the errors an expired socket time-out produces, become
    // timed_out.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::make_error_code(std::errc::timed_out);
    return last_error();
}

std::uint16_t port_of(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    int result = peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length);
    // 0 stands for a failed lookup.
    return result == 0 ? ntohs(address.sin_port) : 0;
}

}  // namespace

std::expected<TcpStream, std::error_code> TcpStream::connect(std::uint16_t port, nanoseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    auto fd = new_socket(SOCK_NONBLOCK);
    if (!fd) return std::unexpected(fd.error());
    auto address = loopback(port);
    if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A non-blocking connect usually fails with EINPROGRESS, and an interrupted one with
        // EINTR; both go on to the wait. A connect that succeeds at once skips the wait.
        if (errno != EINPROGRESS && errno != EINTR) return last_failure();
        auto ready = wait_tcp_ready(fd->get(), POLLOUT, deadline);
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) return fail_with(std::errc::timed_out);
        int error = 0;
        socklen_t length = sizeof error;
        // Once the socket is writable, SO_ERROR holds the outcome of the connect, for example
        // ECONNREFUSED when nothing listens on the port.
        if (::getsockopt(fd->get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return last_failure();
        if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
    }
    // Switched back to blocking, so send_all and read_some wait in the kernel, bounded only by the
    // socket time-outs.
    if (auto blocking = set_blocking(fd->get(), true); !blocking) return std::unexpected(blocking.error());
    return TcpStream(std::move(*fd));
}

std::expected<void, std::error_code> TcpStream::set_read_timeout(nanoseconds timeout) {
    return set_timeout(fd_.get(), SO_RCVTIMEO, timeout);
}

std::expected<void, std::error_code> TcpStream::set_write_timeout(nanoseconds timeout) {
    return set_timeout(fd_.get(), SO_SNDTIMEO, timeout);
}

std::expected<void, std::error_code> TcpStream::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

std::expected<std::size_t, std::error_code> TcpStream::read_some(std::span<char> buffer) {
    for (;;) {
        ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(io_error());
    }
}

std::expected<std::string, std::error_code> TcpStream::read_to_end(std::size_t max_bytes) {
    std::string data;
    char chunk[16384];
    for (;;) {
        auto got = read_some(chunk);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return data;
        // The check is written as a subtraction, which cannot wrap because data.size() never goes
        // past max_bytes. With a maximum of 10, 8 bytes held and 3 bytes arriving, 3 > 2 gives
        // message_size; exactly max_bytes followed by the peer's end succeeds.
        if (*got > max_bytes - data.size()) return fail_with(std::errc::message_size);
        data.append(chunk, *got);
    }
}

void TcpStream::shutdown_write() { ::shutdown(fd_.get(), SHUT_WR); }

std::uint16_t TcpStream::local_port() const { return port_of(fd_.get(), false); }
std::uint16_t TcpStream::peer_port() const { return port_of(fd_.get(), true); }

std::expected<TcpListener, std::error_code> TcpListener::listen(std::uint16_t port, int backlog) {
    auto fd = new_socket(SOCK_NONBLOCK);
    if (!fd) return std::unexpected(fd.error());
    int on = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections on it are still in
    // TIME_WAIT.
    if (::setsockopt(fd->get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return last_failure();
    auto address = loopback(port);
    if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return last_failure();
    if (::listen(fd->get(), backlog) != 0) return last_failure();
    return TcpListener(std::move(*fd));
}

std::uint16_t TcpListener::port() const { return port_of(fd_.get(), false); }

std::expected<TcpStream, std::error_code> TcpListener::accept(nanoseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        // The listener is non-blocking, so a connection that vanishes between poll and accept
        // (reset by its peer) sends us back to waiting instead of blocking here.
        int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        // The accepted socket is created without SOCK_NONBLOCK, so it is blocking like a connected
        // stream.
        if (fd >= 0) return TcpStream(UniqueFd(fd));
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return last_failure();
        // Waiting happens only after accept4 reports that no connection is waiting, so one already
        // queued is taken without a poll.
        auto ready = wait_tcp_ready(fd_.get(), POLLIN, deadline);
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) return fail_with(std::errc::timed_out);
    }
}

}  // namespace orlavo::platform
