// The session file's layout and its authentication: nonce, ciphertext, tag, checked byte for byte against a
// published AES-256-GCM test vector.
#include <gtest/gtest.h>

#include <string>

#include "auth/sealed_session.hpp"

namespace orlavo::auth {
namespace {

// Fills the key with consecutive bytes from `first`, wrapping past 255; key_of(1) is 1, 2, 3, …
// and key_of(2) is 2, 3, 4, …, so the two keys differ in every byte.
SessionKey key_of(std::uint8_t first) {
    SessionKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + i);
    return key;
}

// Steps by 3 from `first`; nonce_of(7) gives 7, 10, 13, … across every nonce byte.
Nonce nonce_of(std::uint8_t first) {
    Nonce nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(first + 3 * i);
    return nonce;
}

// Two lowercase digits per byte, high nibble first, so 0xca becomes "ca"; iterating as unsigned
// char keeps bytes of 0x80 and up from indexing below zero.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

TEST(SealedSession, MatchesTheKnownAnswerOfAes256Gcm) {
    // The GCM paper's test case 15: a 256-bit key, a 96-bit nonce, 64 bytes and no associated data.
    const std::string key_hex = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const std::string nonce_hex = "cafebabefacedbaddecaf888";
    SessionKey key{};
    // Reads two hex digits per key byte, so the loop stops after key.size() pairs.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(std::stoi(key_hex.substr(2 * i, 2), nullptr, 16));
    Nonce nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(std::stoi(nonce_hex.substr(2 * i, 2), nullptr, 16));
    const std::string plain_hex =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525"
        "b16aedf5aa0de657ba637b391aafd255";
    std::string plain;
    // Turns each pair of hex digits into one raw byte of the plaintext.
    for (std::size_t i = 0; i < plain_hex.size(); i += 2) plain += static_cast<char>(std::stoi(plain_hex.substr(i, 2), nullptr, 16));

    auto sealed = seal_session(key, nonce, plain);
    ASSERT_TRUE(sealed);
    // The expected bytes are laid out as the nonce, then a ciphertext as long as the plaintext,
    // then a 16-byte tag.
    EXPECT_EQ(hex(*sealed),
              nonce_hex +
                  "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838"
                  "c5f61e6393ba7a0abcc9f662898015ad" +
                  "b094dac5d93471bdec1a502270e3cc6c");
}

TEST(SealedSession, IsNoncePlusTextPlusTagLong) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65'536}}) {
        const std::string text(size, 'x');
        auto sealed = seal_session(key_of(1), nonce_of(7), text);
        ASSERT_TRUE(sealed);
        // 28 is the 12-byte nonce plus the 16-byte tag, so sealing an empty text gives exactly 28
        // bytes.
        EXPECT_EQ(sealed->size(), size + 28) << size;
        EXPECT_EQ(sealed->substr(0, 12), std::string(reinterpret_cast<const char*>(nonce_of(7).data()), 12));
        EXPECT_EQ(open_session(key_of(1), *sealed), text) << size;
    }
}

TEST(SealedSession, RefusesEveryChangedByteAShortFileAnotherKeyAndNonUtf8) {
    const std::string text = "{\"access_token\":\"ey.abc\"}";
    const auto sealed = *seal_session(key_of(1), nonce_of(7), text);
    // Positions 0 and 11 are the first and last nonce bytes, 12 is the first ciphertext byte,
    // size−17 is the last ciphertext byte, size−16 is the first tag byte and size−1 is the last;
    // flipping the low bit at any of these must fail authentication.
    for (std::size_t at : {std::size_t{0}, std::size_t{11}, std::size_t{12}, sealed.size() - 17, sealed.size() - 16,
                           sealed.size() - 1}) {
        std::string changed = sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(open_session(key_of(1), changed)) << "byte " << at;
    }
    EXPECT_FALSE(open_session(key_of(2), sealed));
    // Every length here is shorter than the 28 bytes of a sealed empty text; 27 is one byte short
    // of it.
    for (std::size_t size : {0, 11, 12, 27}) EXPECT_FALSE(open_session(key_of(1), sealed.substr(0, size))) << size;
    // An authentic file whose plaintext is not UTF-8 is refused all the same.
    auto latin1 = seal_session(key_of(1), nonce_of(7), "caf\xe9");
    ASSERT_TRUE(latin1);
    EXPECT_FALSE(open_session(key_of(1), *latin1));
}

}  // namespace
}  // namespace orlavo::auth
