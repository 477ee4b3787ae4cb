// The release-notes text of the feed turned into the interface's two lists.

#include <gtest/gtest.h>

#include "updates/release_notes.hpp"

namespace orlavo::updates {
namespace {

using nlohmann::json;

// Builds one expected entry; the default empty body matches items that have no continuation lines.
json item(const char* kind, const char* title, const char* body = "") {
    return {{"body", body}, {"kind", kind}, {"title", title}};
}

// The expected results show each tag mapped to a Spanish kind (new to nuevo, fixed to arreglo,
// improved to mejora) and a missing language filled with a copy of the other. Any rejected line
// makes the whole result nullopt.
TEST(ReleaseNotes, ParsesHeadingsTagsAndContinuations) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<json> expected;
    } cases[] = {
        {"tag in capitals, runs of spaces; en copies es", "# es\n- [NUEVO]   Modo   oscuro\n",
         json{{"en", {item("nuevo", "Modo oscuro")}}, {"es", {item("nuevo", "Modo oscuro")}}}},
        {"item before any heading", "- [new] Dark mode\n", std::nullopt},
        {"both languages, CRLF, continuation across a blank line",
         "## EN\r\n* [fixed] Crash\r\n   \r\n  on <b>start</b>\r\n#es\n- [arreglo] Fallo\n",
         json{{"en", {item("arreglo", "Crash", "on start")}}, {"es", {item("arreglo", "Fallo")}}}},
        {"empty title closes the open item", "# en\n- [new] A\n- [fixed]    \n  lost\n",
         json{{"en", {item("nuevo", "A")}}, {"es", {item("nuevo", "A")}}}},
        {"marker without white space is a continuation", "# en\n- [improved] A\n  -[new] b\n",
         json{{"en", {item("mejora", "A", "-[new] b")}}, {"es", {item("mejora", "A", "-[new] b")}}}},
        {"unindented text closes the item", "# en\n- [new] A\ntext\n  lost\n",
         json{{"en", {item("nuevo", "A")}}, {"es", {item("nuevo", "A")}}}},
        {"a written-out language selects none", "# English\n- [new] A\n", std::nullopt},
        {"unknown tag", "# en\n- [feature] A\n", std::nullopt},
        {"HTML heading counts only by its text", "<h1># en</h1>\n- [new] A\n<h2>es</h2>\n- [new] B\n",
         json{{"en", {item("nuevo", "A"), item("nuevo", "B")}}, {"es", {item("nuevo", "A"), item("nuevo", "B")}}}},
        {"a lone < keeps the rest of the line", "# en\n- [new] a <b and c\n",
         json{{"en", {item("nuevo", "a <b and c")}}, {"es", {item("nuevo", "a <b and c")}}}},
    };
    // Compares whole optional JSON values, so one extra, missing or reordered item fails the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_release_notes(c.text), c.expected);
    }
    // Absent notes pass straight through as absent.
    EXPECT_EQ(parse_release_notes(std::nullopt), std::nullopt);
}

TEST(ReleaseNotes, KeepsTwelveItemsAndCutsTitlesAndBodies) {
    std::string text = "# en\n";
    // Thirteen items where only twelve are kept; the continuation line after the thirteenth is
    // dropped along with that item.
    for (int i = 1; i <= 13; ++i) text += "- [new] item " + std::to_string(i) + "\n";
    text += "  after the thirteenth\n";
    auto notes = parse_release_notes(text);
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ((*notes)["en"].size(), 12u);
    EXPECT_EQ((*notes)["en"][11], item("nuevo", "item 12"));

    // A cut at 120 characters ends on the space at position 120, and that trailing space is
    // removed, leaving the 119 a's. The body has no space, so its cut at 240 characters is exact.
    std::string long_title = std::string(119, 'a') + " bbbbbbbbbb";  // 130 characters, a space at 120
    auto cut = parse_release_notes("# en\n- [new] " + long_title + "\n" + "  " + std::string(300, 'c') + "\n");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ((*cut)["en"][0]["title"], std::string(119, 'a'));
    EXPECT_EQ((*cut)["en"][0]["body"], std::string(240, 'c'));
}

// Any run of white space, including Unicode spaces, becomes one space and the ends are trimmed.
// The limit n counts UTF-8 characters, and a space left at the end of the cut goes too.
TEST(ReleaseNotes, CollapsesUnicodeWhiteSpaceAndCountsCharacters) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    } cases[] = {
        {"  a \t b\n\n c  ", 100, "a b c"},
        {"a\u00a0\u2003b\u3000c", 100, "a b c"},  // no-break, em and ideographic spaces
        {"ñañaña", 3, "ñañ"},                      // characters, not bytes
        {"ab cd", 3, "ab"},                        // a cut right after a space loses it
        {"", 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_text(c.text, c.n), c.expected) << c.text;
}

}  // namespace
}  // namespace orlavo::updates
