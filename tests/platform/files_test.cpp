/*
 * Exercises the file helpers inside a fresh temporary folder per test: whole-file reads,
 * owner-only synced writes, private folder creation, removal, renaming, metadata and the running
 * binary's location. Errors come back as std::error_code inside an expected, and is_missing tells
 * a path that does not exist from one that exists but cannot be used as asked. Modes are checked
 * through file_info, so these tests also rely on it reporting permission bits.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "platform/support/temp_folder.hpp"

namespace orlavo::platform {
namespace {

namespace fs = std::filesystem;

// Returns only the mode from file_info; value() throws if the lookup failed, which fails the test.
unsigned mode_of(const fs::path& path) { return file_info(path).value().mode; }

TEST(Files, ReadFileTellsMissingFromUnreadable) {
    testing::TempFolder folder;
    // The explicit length 5 keeps the embedded NUL and the 0xff byte, so the read must return
    // arbitrary bytes rather than stop at a terminator.
    std::string binary("a\0b\xff\n", 5);
    testing::put_file(folder / "data", binary);
    EXPECT_EQ(read_file(folder / "data").value(), binary);
    testing::put_file(folder / "empty", "");
    EXPECT_EQ(read_file(folder / "empty").value(), "");

    struct Case {
        fs::path path;
        bool missing;
    };
    // A path below a regular file counts as missing, while an existing folder fails with some
    // other error.
    for (const auto& [path, missing] : std::vector<Case>{
             {folder / "absent", true},
             {folder / "data" / "below-a-file", true},
             {folder.path(), false},  // a folder exists but is no readable file
         }) {
        auto content = read_file(path);
        ASSERT_FALSE(content.has_value()) << path;
        EXPECT_EQ(is_missing(content.error()), missing) << path << ": " << content.error().message();
    }
}

TEST(Files, SyncedWriteIsOwnerOnlyAndNeverFollowsALink) {
    testing::TempFolder folder;
    const auto file = folder / "secret";
    // The old content is longer than the new one and the mode starts at 0644, so the write must
    // both truncate and narrow the mode to 0600.
    testing::put_file(file, "old longer content");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(write_file_synced(file, "new").has_value());
    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_EQ(mode_of(file), 0600u) << "an existing file's wider mode is narrowed";

    testing::put_file(folder / "elsewhere", "untouched");
    // Writing through a symbolic link must fail with too_many_symbolic_link_levels and leave the
    // link's target unchanged.
    fs::create_symlink(folder / "elsewhere", folder / "link");
    auto through_link = write_file_synced(folder / "link", "redirected");
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error(), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(read_file(folder / "elsewhere").value(), "untouched");

    // A missing parent folder is reported as missing rather than created.
    EXPECT_TRUE(is_missing(write_file_synced(folder / "no-folder" / "f", "x").error()));
}

TEST(Files, CreatesNestedFoldersWithTheAskedAccess) {
    testing::TempFolder folder;
    // The trailing empty component gives the path a trailing separator, which
    // create_private_folder must accept both on creation and when the folder already exists.
    const auto data = folder / "config" / "Orlavo" / "";
    ASSERT_TRUE(create_private_folder(data).has_value());
    EXPECT_EQ(mode_of(folder / "config"), 0700u);
    EXPECT_EQ(mode_of(folder / "config" / "Orlavo"), 0700u);
    EXPECT_TRUE(create_private_folder(data).has_value()) << "an existing folder is fine";

    ::chmod((folder / "config").c_str(), 0755);
    // create_folders only adds the missing folder and leaves the mode of folders that already
    // exist.
    ASSERT_TRUE(create_folders(folder / "config" / "Orlavo" / "more").has_value());
    EXPECT_EQ(mode_of(folder / "config"), 0755u) << "existing folders are left as they are";

    ::chmod((folder / "config" / "Orlavo").c_str(), 0755);
    // create_private_folder narrows only the last folder of the path, never its parents.
    ASSERT_TRUE(create_private_folder(data).has_value());
    EXPECT_EQ(mode_of(folder / "config" / "Orlavo"), 0700u) << "an existing data folder is narrowed";
    EXPECT_EQ(mode_of(folder / "config"), 0755u) << "its parent is not";

    // A symbolic link in the data folder's place: accepted, and its target keeps its mode.
    fs::create_directories(folder / "elsewhere");
    ::chmod((folder / "elsewhere").c_str(), 0755);
    fs::create_directory_symlink(folder / "elsewhere", folder / "config" / "Linked");
    // Both forms of the link path are accepted, and the target folder keeps its 0755 mode.
    EXPECT_TRUE(create_private_folder(folder / "config" / "Linked").has_value());
    EXPECT_TRUE(create_private_folder(folder / "config" / "Linked" / "").has_value());
    EXPECT_EQ(mode_of(folder / "elsewhere"), 0755u);

    testing::put_file(folder / "file", "x");
    // A regular file in the middle of the path gives not_a_directory; a file at the final path
    // also fails.
    auto blocked = create_folders(folder / "file" / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), std::errc::not_a_directory);
    EXPECT_FALSE(create_folders(folder / "file").has_value());
}

TEST(Files, RemovingAMissingFileIsAnErrorOnlyWhenAskedFor) {
    testing::TempFolder folder;
    testing::put_file(folder / "f", "x");
    EXPECT_TRUE(remove_file(folder / "f").has_value());
    EXPECT_FALSE(fs::exists(folder / "f"));
    EXPECT_TRUE(is_missing(remove_file(folder / "f").error()));
    EXPECT_TRUE(remove_file_if_exists(folder / "f").has_value());
    // remove_file_if_exists tolerates only absence; a folder at the path is still an error.
    EXPECT_FALSE(remove_file_if_exists(folder.path()).has_value()) << "a folder is not removed as a file";
}

TEST(Files, RenameReplacesTheTargetAndFileInfoDescribesIt) {
    testing::TempFolder folder;
    testing::put_file(folder / "a", "12345");
    testing::put_file(folder / "b", "old");
    // Renaming onto an existing file replaces it, so b then holds a's five bytes.
    ASSERT_TRUE(rename_file(folder / "a", folder / "b").has_value());
    EXPECT_FALSE(fs::exists(folder / "a"));
    auto info = file_info(folder / "b").value();
    EXPECT_TRUE(info.is_regular);
    EXPECT_EQ(info.size, 5u);
    EXPECT_TRUE(file_info(folder.path()).value().is_directory);
    EXPECT_TRUE(sync_folder(folder.path()).has_value());
    // a is gone after the rename, so renaming it again reports missing.
    EXPECT_TRUE(is_missing(rename_file(folder / "a", folder / "c").error()));
}

TEST(Files, ExecutableFolderHoldsTheRunningBinary) {
    auto here = executable_folder();
    ASSERT_TRUE(here.has_value());
    EXPECT_TRUE(here->is_absolute());
    // The test binary is named tests_platform, so the returned folder must contain that name.
    EXPECT_TRUE(fs::exists(*here / "tests_platform"));
}

}  // namespace
}  // namespace orlavo::platform
