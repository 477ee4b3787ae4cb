#include <gtest/gtest.h>

#include "util/uuid.hpp"

namespace orlavo::util {
namespace {

TEST(FormatUuidV4, SetsVersionAndVariantOverTheRandomBytes) {
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
    const std::array<std::uint8_t, 16> counting{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::string text = format_uuid_v4(counting);
    EXPECT_EQ(text, "00112233-4455-4677-8899-aabbccddeeff");
    EXPECT_TRUE(is_uuid_v4(text));
}

TEST(FormatHex, IsLowerCaseTwoDigitsPerByte) {
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xF0, 0xFF};
    EXPECT_EQ(format_hex(bytes), "000af0ff");
    EXPECT_EQ(format_hex({}), "");
}

TEST(IsUuidV4, AcceptsBothFormsInEitherCaseWithVersionFourAndTheRfcVariant) {
    const std::pair<const char*, bool> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5bd9cb469fa16570867728950e", true},
        {"0f8fad5b-d9cb-469f-8165-70867728950e", true},
        {"0f8fad5b-d9cb-469f-b165-70867728950e", true},
        {"0f8fad5b-d9cb-369f-a165-70867728950e", false},  // version 3
        {"0f8fad5b-d9cb-469f-c165-70867728950e", false},  // variant 110x
        {"0f8fad5b-d9cb-469f-7165-70867728950e", false},  // variant 0xxx
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
        {"0f8fad5bd-9cb-469f-a165-70867728950e", false},  // hyphen in the wrong place
        {"0f8fad5b-d9cb-469f-a165+70867728950e", false},
        {"0f8fad5g-d9cb-469f-a165-70867728950e", false},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"0f8fad5bd9cb469fa16570867728950", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_uuid_v4(text), expected) << text;
}

}  // namespace
}  // namespace orlavo::util
