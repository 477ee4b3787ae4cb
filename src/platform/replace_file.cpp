/*
 * Replaces a file by writing a temporary file beside it and renaming that over the target; the
 * local helper resumes after partial writes.
 */
#include "platform/replace_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

namespace orlavo::platform {

namespace {

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, unsigned mode) {
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary_name = ".";
    // Target "config.json" gets ".config.json.new-XXXXXX", whose six X mkostemp replaces; staying
    // in the target's folder keeps the rename on one file system.
    temporary_name.append(target.filename().string()).append(".new-XXXXXX");
    std::string name = (folder / temporary_name).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    // Closes the descriptor only while it is still open, and always unlinks the temporary file.
    auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
        if (fd >= 0) ::close(fd);
        ::unlink(name.c_str());
        return std::unexpected(error);
    };
    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(last_error());
    if (::fsync(fd) != 0) return fail(last_error());
    int closing = fd;
    // Cleared before close so that fail does not close the descriptor again when close reports an
    // error.
    fd = -1;
    if (::close(closing) != 0) return fail(last_error());
    if (::rename(name.c_str(), target.c_str()) != 0) return fail(last_error());
    (void)sync_folder(folder);
    return {};
}

}  // namespace orlavo::platform
