#pragma once
// Files and folders. Every call reports the operating system's error as a std::error_code in the
// generic category, so callers can compare it with std::errc values.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orlavo::platform {

using Path = std::filesystem::path;

// True for the errors that mean "there is no such file" (ENOENT, or ENOTDIR for a path through a
// file), as opposed to a file that exists but cannot be read.
bool is_missing(const std::error_code& error) noexcept;

// The whole file. A missing file gives an error for which is_missing() is true; a directory, a
// file without read permission or a failed read gives another error.
std::expected<std::string, std::error_code> read_file(const Path& path);

struct FileInfo {
    bool is_directory = false;
    bool is_regular = false;
    std::uintmax_t size = 0;
    unsigned mode = 0;  // permission bits
};
// What stat(2) says about `path` (following symbolic links).
std::expected<FileInfo, std::error_code> file_info(const Path& path);

// Creates `path` (or truncates it), gives it the permission bits `mode` (also when it existed
// with others), writes every byte, flushes it to the disk (fsync) and closes it. Does not follow a
// symbolic link at `path` (the call fails with ELOOP instead). A failed step stops there and
// leaves what it wrote.
std::expected<void, std::error_code> write_file_synced(const Path& path, std::string_view bytes,
                                                       unsigned mode = 0600);

// rename(2): replaces `to` atomically when it exists; both must be on one file system.
std::expected<void, std::error_code> rename_file(const Path& from, const Path& to);

// Flushes a folder's entries (a rename or a new file in it) to the disk. File systems that cannot
// sync folders (EINVAL, ENOTSUP) count as success.
std::expected<void, std::error_code> sync_folder(const Path& folder);

enum class FolderAccess {
    standard,    // 0777 less the umask, usually 0755
    owner_only,  // 0700
};
// Creates `path` and every missing parent, each with the given access. Folders that already exist
// are left as they are; a non-folder in the way gives ENOTDIR or EEXIST.
std::expected<void, std::error_code> create_folders(const Path& path,
                                                    FolderAccess access = FolderAccess::standard);
// A data folder that only its owner can enter: create_folders(path, owner_only), and the folder itself
// (never a parent) narrowed to 0700 when it already existed with a wider mode. A symbolic link in the
// folder's place is not followed for that (its target keeps its mode), nor is a folder of another user
// changed.
std::expected<void, std::error_code> create_private_folder(const Path& path);

// unlink(2). A missing file is an error here...
std::expected<void, std::error_code> remove_file(const Path& path);
// ...and success here.
std::expected<void, std::error_code> remove_file_if_exists(const Path& path);

// The folder of the running executable (/proc/self/exe with its last part removed).
std::expected<Path, std::error_code> executable_folder();

}  // namespace orlavo::platform
