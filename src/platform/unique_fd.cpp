#include "platform/unique_fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace orlavo::platform {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) {
        // Linux releases the descriptor even when close reports EINTR, so it is never retried.
        ::close(fd_);
    }
    fd_ = fd;
}

std::error_code last_error() noexcept { return {errno, std::generic_category()}; }

std::unexpected<std::error_code> last_failure() noexcept { return std::unexpected(last_error()); }

}  // namespace orlavo::platform
