// "overlay-window.json": which texts hold a rect, reading the file from a real folder whatever has been put
// in its place, and writing it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "backend/support/app_world.hpp"
#include "overlay/support/geometry_printing.hpp"
#include "overlay_resize/saved_geometry.hpp"

namespace orlavo::overlay_resize {
namespace {

namespace fs = std::filesystem;

// One input text and what parse_saved_geometry must return for it: the rect, or nullopt when it
// must refuse; name only labels a failure.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<Rect> expected;
};

TEST(ParseSavedGeometry, AnObjectOfFourNumbersOrAnArrayOfFour) {
    // The rect every well-formed case must yield; x, y, w and h are compared exactly as doubles.
    const Rect r{10, -20, 900, 326};
    const ParseCase cases[] = {
        {"object", R"({"x":10,"y":-20,"w":900,"h":326})", r},
        {"members in another order", R"({"h":326,"w":900,"y":-20,"x":10})", r},
        {"floats and exponents", R"({"x":1.0e1,"y":-2E1,"w":900.0,"h":3.26e2})", r},
        {"whitespace around and inside", " \n\t{ \"x\" : 10 , \"y\":-20,\"w\":900,\"h\":326 }\r\n", r},
        {"other members are ignored, whatever they hold",
         R"({"x":10,"note":{"x":"a","y":[1,{"x":2}]},"y":-20,"w":900,"h":326,"list":[1,2,3,4,5],"z":null})", r},
        {"another member repeated is ignored too", R"({"a":1,"a":"b","x":10,"y":-20,"w":900,"h":326})", r},
        {"an escaped name is the same name", R"({"\u0078":10,"y":-20,"w":900,"h":326})", r},
        {"array", "[10,-20,900,326]", r},
        {"no size or place is judged here", R"({"x":-1e308,"y":0,"w":0,"h":-5})", Rect{-1e308, 0, 0, -5}},
        {"integers beyond 64 bits", R"([18446744073709551616,0,1,1])", Rect{18446744073709551616.0, 0, 1, 1}},
        {"a number too small to represent is zero", R"([1e-400,0,1,1])", Rect{0, 0, 1, 1}},

        {"a repeated x", R"({"x":10,"x":10,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a repeated h at the end", R"({"x":10,"y":-20,"w":900,"h":326,"h":326})", std::nullopt},
        {"a repeated x, once escaped", R"({"x":10,"\u0078":10,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a missing member", R"({"x":10,"y":-20,"w":900})", std::nullopt},
        {"names are case-sensitive", R"({"X":10,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a string member", R"({"x":"10","y":-20,"w":900,"h":326})", std::nullopt},
        {"a null member", R"({"x":null,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a boolean member", R"({"x":true,"y":-20,"w":900,"h":326})", std::nullopt},
        {"an object member", R"({"x":{"v":10},"y":-20,"w":900,"h":326})", std::nullopt},
        {"an array member", R"({"x":[10],"y":-20,"w":900,"h":326})", std::nullopt},
        {"three numbers", "[10,-20,900]", std::nullopt},
        {"five numbers", "[10,-20,900,326,5]", std::nullopt},
        {"a string in the array", R"([10,"-20",900,326])", std::nullopt},
        {"a nested array", "[[10,-20,900,326]]", std::nullopt},
        {"an object in the array", R"([10,-20,900,{"h":326}])", std::nullopt},
        {"NaN", R"({"x":NaN,"y":-20,"w":900,"h":326})", std::nullopt},
        {"Infinity", "[Infinity,-20,900,326]", std::nullopt},
        {"-Infinity", "[10,-Infinity,900,326]", std::nullopt},
        {"a number beyond the 64-bit float range", R"({"x":1e400,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a negative one", "[10,-20,-1e400,326]", std::nullopt},
        {"trailing garbage", R"({"x":10,"y":-20,"w":900,"h":326}x)", std::nullopt},
        {"two values", R"({"x":10,"y":-20,"w":900,"h":326}{"x":10,"y":-20,"w":900,"h":326})", std::nullopt},
        {"a trailing comma", R"({"x":10,"y":-20,"w":900,"h":326,})", std::nullopt},
        {"a comment", "/* place */ [10,-20,900,326]", std::nullopt},
        {"a byte-order mark", "\xEF\xBB\xBF[10,-20,900,326]", std::nullopt},
        {"not UTF-8 in another member", "{\"n\":\"\xff\",\"x\":10,\"y\":-20,\"w\":900,\"h\":326}", std::nullopt},
        {"cut short", R"({"x":10,"y":-20,"w":900,"h":3)", std::nullopt},
        {"empty", "", std::nullopt},
        {"only whitespace", " \n", std::nullopt},
        {"a number", "10", std::nullopt},
        {"a string", R"("{\"x\":10,\"y\":-20,\"w\":900,\"h\":326}")", std::nullopt},
        {"null", "null", std::nullopt},
        {"an empty object", "{}", std::nullopt},
        {"an empty array", "[]", std::nullopt},
    };
    // Compares optional<Rect>, so a refusal must be nullopt and an accepted text must match every
    // field.
    for (const auto& c : cases) EXPECT_EQ(parse_saved_geometry(c.text), c.expected) << c.name << ": " << c.text;
}

// Opens 30000 arrays in an unrelated member and closes them all. The parse must still find the
// four numbers that follow and return the rect.
TEST(ParseSavedGeometry, DeepNestingInAnotherMemberIsReadWithoutRecursion) {
    const std::size_t depth = 30000;
    // The brackets form one valid value ([[...]]), so nothing here is refused for syntax.
    const std::string text =
        R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"x":10,"y":-20,"w":900,"h":326})";
    EXPECT_EQ(parse_saved_geometry(text), (Rect{10, -20, 900, 326}));
}

TEST(FormatSavedGeometry, CompactInFixedOrderAndReadsBackExactly) {
    // Fixed order x, y, w, h, with no spaces. Whole numbers keep a ".0", so 100 becomes 100.0.
    EXPECT_EQ(format_saved_geometry(Rect{100, -20, 900, 326}), R"({"x":100.0,"y":-20.0,"w":900.0,"h":326.0})");
    // Values with no short decimal form, -0.0, the smallest subnormal (5e-324), plus and minus the
    // largest double, 1228.8 (1536/1.25), 0.1+0.2 and 1e21. Each must survive formatting and
    // parsing bit for bit.
    const Rect awkward[] = {
        {0.1, 1.0 / 3.0, 123456.789, 1e-7},
        {-0.0, 5e-324, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()},
        {1536.0 / 1.25, 2881.6, 0.30000000000000004, 1e21},
    };
    for (const Rect& rect : awkward) {
        const std::string text = format_saved_geometry(rect);
        // Compact output: no space or newline anywhere in the text.
        EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
        const auto back = parse_saved_geometry(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, rect) << text;
        // -0.0 == 0.0 is true, so only signbit shows the minus sign of -0.0 came back.
        EXPECT_EQ(std::signbit(back->x), std::signbit(rect.x)) << text;
    }
}

// Each test gets a fresh scratch folder; file() is the saved-geometry file inside it.
class SavedGeometryFile : public ::testing::Test {
protected:
    testing::ScratchFolder folder_;
    fs::path dir() const { return folder_.path(); }
    fs::path file() const { return dir() / kSavedGeometryFile; }
    // Opens in binary and truncates, so every put replaces the whole file.
    void put(const fs::path& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string content(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Runs in sequence over one folder: no file, a valid file, the same file made invalid by a
// repeated x, and a folder that does not exist. Only the valid file yields a rect.
TEST_F(SavedGeometryFile, ReadsARegularFileInTheDataFolder) {
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "missing";
    put(file(), R"({"x":10,"y":-20,"w":900,"h":326})");
    EXPECT_EQ(read_saved_geometry(dir()), (Rect{10, -20, 900, 326}));
    put(file(), R"({"x":10,"x":10,"y":-20,"w":900,"h":326})");
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "unusable";
    EXPECT_EQ(read_saved_geometry(dir() / "absent-folder"), std::nullopt);
}

TEST_F(SavedGeometryFile, AnythingButASmallRegularFileIsNotReadAndNotTouched) {
    const std::string good = R"({"x":10,"y":-20,"w":900,"h":326})";

    // A directory sitting at the file's path must give nullopt rather than an error or a throw.
    fs::create_directory(file());
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "a folder";
    fs::remove(file());

    put(dir() / "elsewhere.json", good);
    // The link points at a valid file, yet it is not followed. The check that follows shows the
    // target's text is unchanged.
    fs::create_symlink(dir() / "elsewhere.json", file());
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "a symbolic link";
    EXPECT_EQ(content(dir() / "elsewhere.json"), good);
    fs::remove(file());

    // A FIFO with no writer: an ordinary blocking open for reading would wait for a writer, so
    // this test only finishes if the read does not block.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "a pipe, answered without waiting for a writer";
    fs::remove(file());

    // Valid JSON padded with whitespace: 64 KiB is read, one byte more is not.
    const std::size_t limit = 64 * 1024;
    // good is 32 bytes, so 65504 spaces make exactly 65536 bytes, which is still read. Adding one
    // more space makes 65537, which is refused.
    put(file(), good + std::string(limit - good.size(), ' '));
    EXPECT_EQ(read_saved_geometry(dir()), (Rect{10, -20, 900, 326})) << "exactly 64 KiB";
    put(file(), good + std::string(limit - good.size() + 1, ' '));
    EXPECT_EQ(read_saved_geometry(dir()), std::nullopt) << "one byte over";
    // The refused file is not truncated or rewritten; it keeps all 65537 bytes.
    EXPECT_EQ(fs::file_size(file()), limit + 1) << "left as it was";
}

TEST_F(SavedGeometryFile, WritesTheWholeFileOwnerOnly) {
    // The old content is longer than the new one, so any leftover tail after the write would show
    // in the exact comparison below.
    put(file(), R"({"x":1,"y":2,"w":3,"h":4,"padding":"longer than what replaces it"})");
    ASSERT_TRUE(write_saved_geometry(dir(), Rect{10.5, -20, 900, 326}).has_value());
    EXPECT_EQ(content(file()), R"({"x":10.5,"y":-20.0,"w":900.0,"h":326.0})");
    // Masks with perms::all so only the rwx bits are compared: owner read and write, nothing for
    // group or others.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_saved_geometry(dir()), (Rect{10.5, -20, 900, 326}));
}

// The link's target holds text that would be lost if the write went through the link.
TEST_F(SavedGeometryFile, WritingReplacesALinkInsteadOfWritingThroughIt) {
    put(dir() / "elsewhere", "untouched");
    fs::create_symlink(dir() / "elsewhere", file());
    ASSERT_TRUE(write_saved_geometry(dir(), Rect{1, 2, 400, 120}).has_value());
    EXPECT_EQ(content(dir() / "elsewhere"), "untouched");
    // The write leaves a regular file where the link was.
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(read_saved_geometry(dir()), (Rect{1, 2, 400, 120}));
}

TEST_F(SavedGeometryFile, WritingIntoAMissingFolderFails) {
    // Fails and does not create the missing folder.
    EXPECT_FALSE(write_saved_geometry(dir() / "absent", Rect{1, 2, 400, 120}).has_value());
    EXPECT_FALSE(fs::exists(dir() / "absent"));
}

}  // namespace
}  // namespace orlavo::overlay_resize
