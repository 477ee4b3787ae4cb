#include <gtest/gtest.h>

#include "util/base64.hpp"

namespace orlavo::util {
namespace {

// RFC 4648 test vectors: each prefix of "foobar".
const std::pair<const char*, const char*> vectors[] = {
    {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(std::string_view(plain)), encoded);
        const auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(as_text(*decoded), plain);
    }
}

TEST(Base64, RoundTripsEveryByteValueWithBothHighAlphabetCharacters) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    const std::string encoded = base64_encode(bytes);
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    EXPECT_EQ(base64_decode(encoded), bytes);
    const std::uint8_t high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(base64_encode(high), "+/+/");
}

TEST(Base64, DecodeRefusesAnythingButTheOneCanonicalForm) {
    for (const char* bad : {
             "Zg",          // padding missing
             "Zg=",         // padding short
             "Zm9v\n",      // trailing newline
             "Zm 9v",       // whitespace inside
             "Zh==",        // non-zero bits after the last byte
             "Zm9=",        // likewise, one "="
             "Zg==Zg==",    // padding before the end
             "Z===",        // three "="
             "====",
             "Zm9v_-==",    // URL-safe alphabet
             "Zm9vYmFy=",   // length not a multiple of four
             "Zm\x80v",
         }) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace orlavo::util
