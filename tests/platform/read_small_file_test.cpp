/*
 * Checks that read_small_regular_file returns content only when the path is a regular file no
 * larger than the given limit, and otherwise fails with an error naming which case it hit. Only
 * the absent path counts as missing.
 */
#include "platform/read_small_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "platform/support/temp_folder.hpp"

namespace orlavo::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadSmallRegularFile, ReadsUpToTheLimitAndRefusesEverythingElse) {
    testing::TempFolder folder;
    testing::put_file(folder / "exact", std::string(100, 'a'));
    testing::put_file(folder / "over", std::string(101, 'a'));
    testing::put_file(folder / "empty", "");
    fs::create_symlink(folder / "exact", folder / "link");
    fs::create_symlink(folder / "absent", folder / "dangling");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(read_small_regular_file(folder / "exact", 100).value(), std::string(100, 'a'));
    EXPECT_EQ(read_small_regular_file(folder / "empty", 100).value(), "");

    struct Case {
        const char* name;
        std::errc error;
        bool missing;
    };
    // With a limit of 100, exactly 100 bytes are accepted and 101 refused. Links are refused even
    // when their target exists, the FIFO fails without blocking, and a folder gives
    // is_a_directory.
    for (const auto& [name, error, missing] : {
             Case{"over", std::errc::file_too_large, false},
             Case{"link", std::errc::too_many_symbolic_link_levels, false},
             Case{"dangling", std::errc::too_many_symbolic_link_levels, false},
             Case{"fifo", std::errc::invalid_argument, false},  // answered at once: no writer is waited for
             Case{"absent", std::errc::no_such_file_or_directory, true},
         }) {
        auto content = read_small_regular_file(folder / name, 100);
        ASSERT_FALSE(content.has_value()) << name;
        EXPECT_EQ(content.error(), error) << name << ": " << content.error().message();
        EXPECT_EQ(is_missing(content.error()), missing) << name;
    }
    auto folder_read = read_small_regular_file(folder.path(), 100);
    ASSERT_FALSE(folder_read.has_value());
    EXPECT_EQ(folder_read.error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace orlavo::platform
