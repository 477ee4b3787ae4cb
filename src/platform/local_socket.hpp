#pragma once
// Unix-domain stream sockets on a path or in the abstract namespace, with bounded reads and writes.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::platform {

struct LocalAddress {
    std::string name;       // a file path, or the abstract name (without the leading NUL)
    bool abstract = false;
};

struct LocalConnectError {
    bool no_listener = false;  // nothing listens there (no such socket, or a stale socket file)
    std::string message;
};

unsigned current_user_id();

class LocalStream {
public:
    LocalStream() = default;
    explicit LocalStream(int fd) : fd_(fd) {}
    LocalStream(LocalStream&& other) noexcept;
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;
    ~LocalStream();

    static std::expected<LocalStream, LocalConnectError> connect(const LocalAddress& address);

    std::expected<void, std::string> write_all(std::string_view data, std::chrono::milliseconds timeout);
    // Reads until the peer ends its side, at most `limit` bytes (more is an error).
    std::expected<std::string, std::string> read_to_end(std::size_t limit, std::chrono::milliseconds timeout);
    void shutdown_write();
    // The user id of the process at the other end.
    std::expected<unsigned, std::string> peer_user_id() const;

private:
    void close();
    int fd_ = -1;
};

class LocalListener {
public:
    LocalListener() = default;
    LocalListener(LocalListener&& other) noexcept;
    LocalListener& operator=(LocalListener&& other) noexcept;
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;
    ~LocalListener();  // closes, and removes a path socket it created

    // Binds and listens; for a path the socket file is created owner-only (0600). An existing file is an
    // error (address in use): the caller decides whether it is stale.
    static std::expected<LocalListener, std::string> bind(const LocalAddress& address);
    static bool address_in_use(const std::string& bind_error);

    // Waits for a connection; none on time-out or after wake().
    std::expected<std::optional<LocalStream>, std::string> accept(std::optional<std::chrono::milliseconds> timeout);
    // Makes a waiting accept() return at once, now and later (from any thread).
    void wake();

private:
    void close();
    int fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::string path_;  // a path socket to remove at close
};

}  // namespace orlavo::platform
