#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orlavo::platform {

namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<FileLock, std::string> FileLock::acquire(const std::filesystem::path& path,
                                                       std::chrono::milliseconds timeout) {
    UniqueFd fd;
    for (;;) {
        fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
        if (fd || errno != EINTR) break;
    }
    if (!fd) return std::unexpected(errno_text("cannot open the lock file", path));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno_text("cannot inspect the lock file", path));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return std::unexpected("the lock file " + path.string() + " is not a file of this user");
    }
    // flock has no time-out of its own: the holders keep the lock for a few system calls, so trying again
    // every few milliseconds costs nothing and keeps the wait bounded.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(errno_text("cannot lock", path));
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected("timed out waiting for the lock on " + path.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return FileLock(std::move(fd));
}

}  // namespace orlavo::platform
