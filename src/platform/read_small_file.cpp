#include "platform/read_small_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

namespace {

std::unexpected<std::error_code> error_of(std::errc code) { return std::unexpected(std::make_error_code(code)); }

}  // namespace

std::expected<std::string, std::error_code> read_small_regular_file(const Path& path, std::size_t max_bytes) {
    // O_NONBLOCK only so that opening a FIFO does not wait for a writer; a regular file ignores it.
    UniqueFd fd;
    for (;;) {
        fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd) break;
        if (errno != EINTR) return std::unexpected(last_error());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode)) return error_of(std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode)) return error_of(std::errc::invalid_argument);
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return error_of(std::errc::file_too_large);

    // The size is checked again while reading: the file may grow after fstat.
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) return content;
        if (static_cast<std::size_t>(got) > max_bytes - content.size()) return error_of(std::errc::file_too_large);
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace orlavo::platform
