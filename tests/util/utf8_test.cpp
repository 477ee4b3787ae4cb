#include <gtest/gtest.h>

#include "util/utf8.hpp"

namespace orlavo::util {
namespace {

struct Utf8Case {
    std::string bytes;
    bool valid;
    std::string replaced;  // what the decoder makes of it
};

const Utf8Case utf8_cases[] = {
    {"", true, ""},
    {"plain ascii", true, "plain ascii"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {std::string("a\0b", 3), true, std::string("a\0b", 3)},
    {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true,  // range edges
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong "/"
    {"\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong, three bytes
    {"\xF0\x8F\xBF\xBF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate U+D800
    {"\xED\x9F\xBF", true, "\xED\x9F\xBF"},                            // U+D7FF just below
    {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+110000
    {"\xF5\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xE2\x82", false, "\xEF\xBF\xBD"},             // truncated: one replacement for the subpart
    {"\xF0\x9F\x98x", false, "\xEF\xBF\xBDx"},
    {"\x80x", false, "\xEF\xBF\xBDx"},               // stray continuation byte
    {"\xC3\xA9\xFF\xC3\xA9", false, "\xC3\xA9\xEF\xBF\xBD\xC3\xA9"},
};

TEST(Utf8, ValidatesStrictlyAndReplacesMaximalSubparts) {
    for (const Utf8Case& c : utf8_cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(replace_invalid_utf8(c.bytes), c.replaced) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace orlavo::util
