/*
 * Exercises write_file_atomically in a fresh temporary folder for each test. The tests cover full
 * replacement with owner-only permissions, the error returned by each failing step while the old
 * content is kept, a folder that cannot be flushed, and concurrent writers observed by concurrent
 * readers. Permission failures come from changing the folder's mode and running the write on a
 * thread stripped of the capabilities that let root bypass those modes, so the checks also hold
 * when run as root.
 */
#include "main/write_file_atomically.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace orlavo::main {
namespace {

namespace fs = std::filesystem;

// Runs `body` on a thread without the capabilities that let root ignore file permissions
// (capabilities belong to one thread on Linux, so the rest of the process keeps them).
template <typename Body>
void without_permission_override(Body body) {
    // The body runs on its own thread, joined before returning, so dropping capabilities there
    // leaves the caller's thread unchanged.
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the capability interface uses two 32-bit words, so a capability numbered 33
        // would clear bit 1 of word 1. If capget fails, the body still runs with its capabilities
        // untouched.
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                data[capability / 32].effective &= ~(1u << (capability % 32));
            }
            ::syscall(SYS_capset, &header, data);
        }
        body();
    });
    thread.join();
}

class WriteFileAtomically : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlavo-atomic-XXXXXX").string();
        // mkdtemp fills in the X's in place and creates the folder with mode 0700.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Tests change the folder's mode, so owner access is restored before removal. Any failures
        // here are ignored.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    static fs::path temporary_of(fs::path path) { return path += ".tmp"; }
    // Writes `target` as its owner without root's permission override while the folder has `mode`.
    std::expected<void, std::error_code> write_with_folder_mode(mode_t mode, const fs::path& target,
                                                                std::string_view bytes) {
        ::chmod(folder.c_str(), mode);
        std::expected<void, std::error_code> result;
        without_permission_override([&] { result = write_file_atomically(target, bytes); });
        ::chmod(folder.c_str(), 0700);
        return result;
    }

    fs::path folder;
};

TEST_F(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    const auto target = folder / "telemetry.json";
    ASSERT_TRUE(write_file_atomically(target, std::string_view("{\"a\":1}")).has_value());
    EXPECT_EQ(read(target), "{\"a\":1}");
    const std::vector<std::uint8_t> binary{0, 1, 2, 255};
    ASSERT_TRUE(write_file_atomically(target, binary).has_value());
    EXPECT_EQ(read(target), std::string("\0\1\2\xff", 4));
    EXPECT_FALSE(fs::exists(temporary_of(target)));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A temporary file left by an earlier failure is simply replaced.
    put(temporary_of(target), "stale partial");
    ::chmod(temporary_of(target).c_str(), 0644);
    ASSERT_TRUE(write_file_atomically(target, std::string_view("fresh")).has_value());
    EXPECT_EQ(read(target), "fresh");
    EXPECT_FALSE(fs::exists(temporary_of(target)));
    // The leftover temporary file was 0644, yet the result is still 0600, so its mode is not
    // carried over.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WriteFileAtomically, AFailedStepReturnsItsErrorAndKeepsTheOldContent) {
    const auto target = folder / "ui-language.json";
    put(target, "old");

    // A read-only folder: the temporary file cannot be created.
    auto read_only = write_with_folder_mode(0500, target, "new");
    ASSERT_FALSE(read_only.has_value());
    // Mode 0500 lets the owner read and enter the folder but not create the temporary file in it.
    EXPECT_EQ(read_only.error(), std::errc::permission_denied) << read_only.error().message();
    EXPECT_EQ(read(target), "old");

    // The rename fails (a non-empty folder sits at the target): the complete temporary file remains.
    const auto blocked = folder / "auth.v2.enc";
    fs::create_directories(blocked / "inside");
    auto renamed = write_file_atomically(blocked, std::string_view("session"));
    ASSERT_FALSE(renamed.has_value());
    // Either error is accepted for a rename onto a non-empty folder. Either way, the temporary
    // file must be left complete.
    EXPECT_TRUE(renamed.error() == std::errc::is_a_directory || renamed.error() == std::errc::directory_not_empty)
        << renamed.error().message();
    EXPECT_EQ(read(temporary_of(blocked)), "session");
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));

    // No folder at all.
    auto missing = write_file_atomically(folder / "absent" / "telemetry.json", std::string_view("x"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST_F(WriteFileAtomically, AFolderThatCannotBeFlushedAfterTheRenameIsNoFailure) {
    // Write and search but no read: the file is written and renamed, the folder cannot be opened for its flush.
    const auto target = folder / "telemetry.json";
    put(target, "old");
    // Mode 0300 allows creating and renaming entries but not opening the folder for reading.
    auto written = write_with_folder_mode(0300, target, "new");
    EXPECT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(fs::exists(temporary_of(target)));
}

TEST_F(WriteFileAtomically, OverlappingWritersNeverLeaveATornFile) {
    const auto target = folder / "auth.v2.enc";
    // Each version is one letter repeated, large enough that a write takes several system calls.
    constexpr std::size_t size = 256 * 1024;
    // Each writer and round picks a letter. For example, writer 1 in round 2 gives (7+2)%26 = 9,
    // which is 'J'.
    auto version = [](int writer, int round) { return std::string(size, static_cast<char>('A' + (writer * 7 + round) % 26)); };
    ASSERT_TRUE(write_file_atomically(target, version(0, 0)).has_value());

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, failed{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                auto content = read(target);
                ++reads;
                // A short read, including an empty one if the target were briefly missing, counts
                // as torn. The size test comes first, so front() is never called on an empty
                // string.
                if (content.size() != size || content.find_first_not_of(content.front()) != std::string::npos) ++torn;
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int round = 0; round < 15; ++round) {
                if (!write_file_atomically(target, version(w, round))) ++failed;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // Readers stop only after all 60 writes (4 writers by 15 rounds) have finished.
    writing = false;
    for (auto& reader : readers) reader.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(fs::exists(temporary_of(target)));
    EXPECT_EQ(read(target).size(), size);
}

}  // namespace
}  // namespace orlavo::main
