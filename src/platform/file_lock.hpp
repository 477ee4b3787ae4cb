#pragma once
// An exclusive lock between processes: flock(2) on a lock file, held until the object is dropped. The
// lock file stays behind; removing it would let a third process lock a new file while the second still
// holds the old one.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

class FileLock {
public:
    // Opens `path` (created owner-only, 0600; a symbolic link or anything but a regular file of this user
    // is refused) and waits at most `timeout` for the exclusive lock.
    static std::expected<FileLock, std::string> acquire(const std::filesystem::path& path,
                                                        std::chrono::milliseconds timeout);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;  // closing it releases the lock
};

}  // namespace orlavo::platform
