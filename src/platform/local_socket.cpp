/*
 * Implements Unix-domain stream sockets for path and abstract addresses. make_address builds the
 * sockaddr for both. A client stream connects with a blocking call and then turns non-blocking.
 * Streams from accept4 are non-blocking from the start, so write_all and read_to_end wait in poll
 * on EAGAIN until one deadline set at entry. The listener pairs its socket with a self-pipe:
 * wake() writes to the pipe, and accept() polls it next to the socket. A listener that bound a
 * path unlinks that socket file when it closes.
 */
#include "platform/local_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orlavo::platform {

namespace {

// bind builds its EADDRINUSE message from this text, and address_in_use searches for the same
// text, so both depend on this one constant.
constexpr std::string_view kInUse = "address in use";

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

std::expected<std::pair<sockaddr_un, socklen_t>, std::string> make_address(const LocalAddress& address) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::size_t offset = address.abstract ? 1 : 0;
    // An abstract name uses one byte of sun_path for its leading NUL, and a path keeps one byte
    // for its terminating NUL. With Linux's 108-byte sun_path, a path may have at most 107 bytes
    // and an abstract name at most 106.
    if (address.name.empty() || address.name.size() + offset >= sizeof(addr.sun_path)) {
        return std::unexpected("socket name too long or empty: " + address.name);
    }
    // An embedded NUL would end a path early, or quietly change an abstract name, so such a name
    // is refused.
    if (address.name.find('\0') != std::string::npos) return std::unexpected(std::string("socket name holds a NUL"));
    std::memcpy(addr.sun_path + offset, address.name.data(), address.name.size());
    // The length covers the family field and the name bytes. A path also counts its terminating
    // NUL. An abstract name does not, because every byte within the length belongs to the name.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.name.size() +
                                         (address.abstract ? 0 : 1));
    return std::make_pair(addr, length);
}

// Waits for the fd to be ready for `events`; false on time-out.
std::expected<bool, std::string> wait_local_ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // The time left is worked out again on each pass. Neither EINTR retries nor the 60-second
        // cap on each poll can stretch the deadline, and a poll that ends with nothing ready
        // simply loops.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text("poll"));
        }
        if (rc > 0) return true;
    }
}

}  // namespace

unsigned current_user_id() { return static_cast<unsigned>(getuid()); }

// ---- LocalStream -------------------------------------------------------------------------------------

LocalStream::LocalStream(LocalStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
    if (this != &other) {
        // The current descriptor is closed before the other is taken over, so assigning one stream
        // over another leaks nothing.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}
LocalStream::~LocalStream() { close(); }

void LocalStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::expected<LocalStream, LocalConnectError> LocalStream::connect(const LocalAddress& address) {
    auto addr = make_address(address);
    if (!addr) return std::unexpected(LocalConnectError{false, addr.error()});
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(LocalConnectError{false, errno_text("socket")});
    LocalStream stream(fd);
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr->first), addr->second) != 0) {
        if (errno == EINTR) continue;
        // ECONNREFUSED comes from a socket file that no one listens on, and ENOENT from a missing
        // file. Only these two set no_listener, which tells the caller the address is free to
        // claim.
        bool absent = errno == ECONNREFUSED || errno == ENOENT;
        return std::unexpected(LocalConnectError{absent, errno_text("connect")});
    }
    int flags = fcntl(fd, F_GETFL);
    // The socket turns non-blocking only after connect has finished, so connect itself waits
    // without a time-out.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return stream;
}

std::expected<void, std::string> LocalStream::write_all(std::string_view data, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer gives EAGAIN. The wait then uses the deadline fixed at entry, so
        // timeout bounds the whole write and not each chunk.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto ready = wait_local_ready(fd_, POLLOUT, deadline);
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return std::unexpected(std::string("write timed out"));
            continue;
        }
        return std::unexpected(errno_text("send"));
    }
    return {};
}

std::expected<std::string, std::string> LocalStream::read_to_end(std::size_t limit, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    char buffer[4096];
    while (true) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // recv returns 0 once the peer has shut down its writing side or closed, and this is the
        // only way the read succeeds.
        if (n == 0) return out;
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            // The limit is checked after appending, so up to 4096 bytes past it are buffered
            // before the error. Exactly `limit` bytes followed by the peer's end still succeeds.
            if (out.size() > limit) return std::unexpected(std::string("message too long"));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            auto ready = wait_local_ready(fd_, POLLIN, deadline);
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return std::unexpected(std::string("read timed out"));
            continue;
        }
        return std::unexpected(errno_text("recv"));
    }
}

void LocalStream::shutdown_write() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

std::expected<unsigned, std::string> LocalStream::peer_user_id() const {
    ucred cred{};
    socklen_t length = sizeof cred;
    // SO_PEERCRED gives the credentials the peer had when the connection was made.
    if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::unexpected(errno_text("SO_PEERCRED"));
    return static_cast<unsigned>(cred.uid);
}

// ---- LocalListener -----------------------------------------------------------------------------------

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      wake_read_(std::exchange(other.wake_read_, -1)),
      wake_write_(std::exchange(other.wake_write_, -1)),
      path_(std::exchange(other.path_, {})) {}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        wake_read_ = std::exchange(other.wake_read_, -1);
        wake_write_ = std::exchange(other.wake_write_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

LocalListener::~LocalListener() { close(); }

void LocalListener::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // The socket file is removed only by a listener that holds a socket and recorded a path.
        // An abstract address leaves no file behind, and a move empties the source's path_ and
        // descriptor, so a moved-from listener unlinks nothing.
        if (!path_.empty()) unlink(path_.c_str());
    }
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    fd_ = wake_read_ = wake_write_ = -1;
    path_.clear();
}

bool LocalListener::address_in_use(const std::string& bind_error) {
    return bind_error.find(kInUse) != std::string::npos;
}

std::expected<LocalListener, std::string> LocalListener::bind(const LocalAddress& address) {
    auto addr = make_address(address);
    if (!addr) return std::unexpected(addr.error());
    LocalListener listener;
    // A non-blocking listener makes accept4 fail with EAGAIN, instead of hanging, when a
    // connection reported by poll is already gone.
    listener.fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener.fd_ < 0) return std::unexpected(errno_text("socket"));
    int wake[2];
    // If pipe2 or a later step fails, the descriptors already stored in listener are closed by its
    // destructor.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno_text("pipe"));
    listener.wake_read_ = wake[0];
    listener.wake_write_ = wake[1];
    if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&addr->first), addr->second) != 0) {
        if (errno == EADDRINUSE) return std::unexpected(std::string(kInUse) + ": " + address.name);
        return std::unexpected(errno_text("bind"));
    }
    if (!address.abstract) {
        // path_ is set only after bind has succeeded, so a failed bind never unlinks a socket file
        // that belongs to another listener.
        listener.path_ = address.name;
        // Owner only (the folder, $XDG_RUNTIME_DIR, is owner-only as well); peers are also checked by uid.
        chmod(address.name.c_str(), 0600);
    }
    if (listen(listener.fd_, SOMAXCONN) != 0) return std::unexpected(errno_text("listen"));
    return listener;
}

std::expected<std::optional<LocalStream>, std::string> LocalListener::accept(
    std::optional<std::chrono::milliseconds> timeout) {
    // Without a timeout the deadline is the clock's maximum and wait_ms stays -1, so poll waits
    // for as long as it takes.
    auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
    while (true) {
        int wait_ms = -1;
        if (timeout) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::optional<LocalStream>{};
            // Each poll waits at most 60 seconds, and the time left is worked out again on every
            // pass.
            wait_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        int rc = poll(fds, 2, wait_ms);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text("poll"));
        }
        // wake() is checked before a pending connection. Its byte is never read from the pipe, so
        // after one wake() every later accept also returns nothing at once.
        if (fds[1].revents != 0) return std::optional<LocalStream>{};
        if (fds[0].revents & POLLIN) {
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) return std::optional<LocalStream>{LocalStream(client)};
            // These errors mean the connection vanished or the call was interrupted between poll
            // and accept4, so the loop polls again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            return std::unexpected(errno_text("accept"));
        }
    }
}

void LocalListener::wake() {
    if (wake_write_ >= 0) {
        char byte = 1;
        // The pipe is non-blocking, so this write never blocks. When the pipe is full the byte is
        // lost without harm, because the pipe is already readable.
        ssize_t ignored = write(wake_write_, &byte, 1);
        (void)ignored;
    }
}

}  // namespace orlavo::platform
