// The embedded pages: the table's order, contents that decompress to the source files, the script hashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <openssl/sha.h>

#include "main/generated_context.hpp"
#include "util/base64.hpp"

namespace orlavo {
namespace {

// Each row pairs a served path with its file below the source folder; written_yet decides whether
// a missing file fails the test or is accepted as absent from the embedded table.
struct TableEntry {
    std::string_view path;
    std::string_view source;  // below the project's folder
    bool written_yet;         // false for the pages that later work adds
};

// The rows' order is the order the embedded table must keep for the files that exist; absent rows
// drop out, so with guides.js missing the expected order begins with the font.
const std::array<TableEntry, 10> kTable{{
    {"/guides.js", "splash/guides.js", false},
    {"/fonts/Manrope-Variable.woff2", "node_modules/@fontsource-variable/manrope/files/manrope-latin-wght-normal.woff2",
     true},
    {"/guides.html", "splash/guides.html", false},
    {"/index.html", "splash/index.html", true},
    {"/assets/wave-ribbon.png", "splash/assets/wave-ribbon.png", true},
    {"/fonts/IBMPlexMono-Regular.ttf", "node_modules/@expo-google-fonts/ibm-plex-mono/400Regular/IBMPlexMono_400Regular.ttf",
     true},
    {"/splash.js", "splash/splash.js", true},
    {"/icon.svg", "splash/icon.svg", true},
    {"/menu.js", "splash/menu.js", false},
    {"/menu.html", "splash/menu.html", false},
}};

// ORLAVO_SOURCE_DIR comes from the build's compile definitions, so the test reads the same files
// the generator was handed.
std::filesystem::path source_of(std::string_view relative) {
    return std::filesystem::path(ORLAVO_SOURCE_DIR) / relative;
}

// Binary mode keeps the bytes exact for comparison; nullopt on a file that cannot be opened is how
// a page not yet written shows up.
std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every present source must be served byte for byte and listed in table order, and every absent
// one must not be served at all.
TEST(EmbeddedAssets, AreTheTablesExistingFilesInOrderAndDecompressToTheirSources) {
    const auto context = main::generated_context();
    std::vector<std::string_view> expected_order;
    for (const auto& entry : kTable) {
        SCOPED_TRACE(entry.path);
        const auto source = read_file(source_of(entry.source));
        // Only for rows marked written does a missing file fail the test outright.
        if (entry.written_yet) {
            ASSERT_TRUE(source.has_value()) << entry.source << " is missing";
        }
        if (!source) {
            // An absent source must give nullopt, so the build embeds nothing for a page that does
            // not exist.
            EXPECT_EQ(framework::load_asset(context, entry.path), std::nullopt);
            continue;
        }
        expected_order.push_back(entry.path);
        const auto loaded = framework::load_asset(context, entry.path);
        ASSERT_TRUE(loaded.has_value());
        // load_asset's result, the decompressed bytes, must equal the file exactly.
        EXPECT_TRUE(*loaded == *source) << "embedded bytes differ from " << entry.source;
    }
    std::vector<std::string_view> order;
    for (const auto& asset : context.assets) {
        order.push_back(asset.path);
        // Every embedded entry carries compressed data; an empty blob is one of the inputs the
        // damaged-data test shows load_asset refuses.
        EXPECT_FALSE(asset.brotli.empty());
    }
    // Comparing whole vectors checks the order and also that the table holds no entry beyond the
    // present files.
    EXPECT_EQ(order, expected_order);
}

TEST(EmbeddedAssets, ScriptHashesAreThoseOfThePresentScriptsInOrder) {
    std::vector<std::string> expected;
    // The expected hashes follow this fixed order, menu, splash, guides, skipping any script not
    // on disk; each is the quoted 'sha256-' form of the Base64 digest.
    for (const std::string_view script : {"splash/menu.js", "splash/splash.js", "splash/guides.js"}) {
        if (const auto text = read_file(source_of(script))) {
            std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
            SHA256(reinterpret_cast<const unsigned char*>(text->data()), text->size(), digest.data());
            expected.push_back("'sha256-" + util::base64_encode(digest) + "'");
        }
    }
    // Without this check the test would pass vacuously when no script exists.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(main::generated_context().script_hashes, expected);
}

TEST(EmbeddedAssets, UnknownPathsAreNotFound) {
    const auto context = main::generated_context();
    for (const std::string_view path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/fonts", "/../index.html"}) {
        EXPECT_EQ(framework::load_asset(context, path), std::nullopt) << path;
    }
}

TEST(EmbeddedAssets, DamagedDataIsNotServed) {
    const auto context = main::generated_context();
    // Damaged inputs are derived from index.html's own compressed bytes, so a failure means the
    // check is on integrity, not on format alone.
    const auto index = std::ranges::find(context.assets, std::string_view("/index.html"), &framework::EmbeddedAsset::path);
    ASSERT_NE(index, context.assets.end());
    const std::vector<std::uint8_t> whole(index->brotli.begin(), index->brotli.end());
    std::vector<std::uint8_t> trailing = whole;
    trailing.push_back(0);
    const std::vector<std::uint8_t> garbage(64, 0xff);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
    };
    // Cut short keeps the first half, for example 500 of 1000 bytes; trailing appends one zero
    // byte after a complete stream.
    const std::vector<Case> cases{
        {"cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"trailing bytes", trailing},
        {"not brotli", garbage},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        // The span in damaged points at this local asset, which lives through the load_asset call
        // that reads it.
        const framework::EmbeddedAsset asset{"/x", c.data};
        framework::Context damaged;
        damaged.assets = std::span(&asset, 1);
        EXPECT_EQ(framework::load_asset(damaged, "/x"), std::nullopt) << c.what;
    }
}

}  // namespace
}  // namespace orlavo
