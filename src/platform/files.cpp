/*
 * Wraps POSIX file calls so that each one retries on EINTR and reports failure as an error code.
 * It covers reading a whole file, stat, writing with fsync, rename, folder sync, creating folders,
 * removing files and finding the executable's folder. The helpers open_fd, write_all and
 * make_folder are shared by the public calls. Writing, renaming and syncing a folder are separate
 * calls, so a caller that combines them chooses their order.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

namespace {

// O_CLOEXEC is added to every open made here, so no descriptor opened through this helper is
// inherited by a program started with exec. Only EINTR leads to a retry.
std::expected<UniqueFd, std::error_code> open_fd(const Path& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EINTR) return last_failure();
    }
}

// write may take fewer bytes than asked. The loop sends the rest until the view is empty, so an
// empty input makes no write call at all.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_failure();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> make_folder(const Path& path, mode_t mode) {
    // EEXIST alone does not count as success. stat, which follows links, must find a folder there,
    // and a file in the way becomes ENOTDIR.
    if (::mkdir(path.c_str(), mode) == 0) return {};
    if (errno != EEXIST) return last_failure();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_failure();
    if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    return {};
}

}  // namespace

bool is_missing(const std::error_code& error) noexcept {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::expected<std::string, std::error_code> read_file(const Path& path) {
    auto fd = open_fd(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    std::string content;
    struct stat info {};
    // The fstat size is only a hint for reserving memory, and it is used only for regular files.
    // The loop reads until read returns 0, so a file that grows, or one that reports size 0, is
    // still read whole.
    if (::fstat(fd->get(), &info) == 0 && S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_failure();
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<FileInfo, std::error_code> file_info(const Path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_failure();
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file-type bits: 0100644 becomes 0644.
    return FileInfo{S_ISDIR(info.st_mode), S_ISREG(info.st_mode), static_cast<std::uintmax_t>(info.st_size),
                    static_cast<unsigned>(info.st_mode & 07777)};
}

std::expected<void, std::error_code> write_file_synced(const Path& path, std::string_view bytes, unsigned mode) {
    auto fd = open_fd(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (!fd) return std::unexpected(fd.error());
    // A file that already existed keeps its old mode through O_CREAT.
    if (::fchmod(fd->get(), static_cast<mode_t>(mode)) != 0) return last_failure();
    if (auto written = write_all(fd->get(), bytes); !written) return written;
    if (::fsync(fd->get()) != 0) return last_failure();
    // release takes the descriptor out of its owner so that close runs once, here, and its result
    // can be returned as the call's outcome.
    if (::close(fd->release()) != 0) return last_failure();
    return {};
}

std::expected<void, std::error_code> rename_file(const Path& from, const Path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_failure();
    return {};
}

std::expected<void, std::error_code> sync_folder(const Path& folder) {
    auto fd = open_fd(folder, O_RDONLY | O_DIRECTORY);
    if (!fd) return std::unexpected(fd.error());
    // Errors other than EINVAL and ENOTSUP still fail.
    if (::fsync(fd->get()) != 0 && errno != EINVAL && errno != ENOTSUP) return last_failure();
    return {};
}

std::expected<void, std::error_code> create_folders(const Path& path, FolderAccess access) {
    const mode_t mode = access == FolderAccess::owner_only ? 0700 : 0777;
    Path partial;
    // The loop walks the normalized path one part at a time and grows partial step by step. For
    // "/a/b/" the parts are "/", "a", "b" and "", so mkdir runs for "/a" and then "/a/b". The
    // root, the empty part, "." and ".." only extend partial.
    for (const auto& part : path.lexically_normal()) {
        partial /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        if (auto made = make_folder(partial, mode); !made) return made;
    }
    return {};
}

std::expected<void, std::error_code> create_private_folder(const Path& path) {
    if (auto created = create_folders(path, FolderAccess::owner_only); !created) return created;
    // Without a trailing separator, so that O_NOFOLLOW applies to the folder's own name.
    Path folder = path.lexically_normal();
    // A normalized path with a trailing separator, such as "/data/app/", has an empty filename,
    // and parent_path turns it into "/data/app".
    if (!folder.has_filename()) folder = folder.parent_path();
    auto fd = open_fd(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd) {
        // A symbolic link in the folder's place is the user's own arrangement: its target is left as it is.
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return {};
        return std::unexpected(fd.error());
    }
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_failure();
    // Only a folder of this user whose bits differ from 0700 is changed, and it is set to exactly
    // 0700: 0755 becomes 0700, and so does 0500.
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == 0700) return {};
    if (::fchmod(fd->get(), 0700) != 0) return last_failure();
    return {};
}

std::expected<void, std::error_code> remove_file(const Path& path) {
    if (::unlink(path.c_str()) != 0) return last_failure();
    return {};
}

std::expected<void, std::error_code> remove_file_if_exists(const Path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_failure();
    return {};
}

std::expected<Path, std::error_code> executable_folder() {
    // readlink neither adds a NUL nor reports that it cut the result short. A result that fills
    // the whole buffer may therefore be cut, so the buffer doubles (4096, 8192, ...) until the
    // length is strictly smaller than the buffer.
    std::string target(4096, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) return last_failure();
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return Path(target).parent_path();
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace orlavo::platform
