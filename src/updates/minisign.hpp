#pragma once
// Verification of minisign signatures with OpenSSL: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED", what current minisign writes by default), the key id match, and the trusted comment's global
// signature, checked in that order with minisign's own messages.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orlavo::updates {

inline constexpr std::string_view kSignatureFailed = "Signature verification failed";
inline constexpr std::string_view kCommentSignatureFailed = "Comment signature verification failed";

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signed message is the file's BLAKE2b-512 hash
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The public key from the Base64 text of a whole minisign public-key file, or from the key line alone.
std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_text);

// The signature from the Base64 text of a whole ".minisig" file.
std::expected<MinisignSignature, std::string> parse_signature(std::string_view base64_text);
// The signature from the text of a ".minisig" file itself.
std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view file_text);

// Nothing when `data` is signed by `key`; else the first failing check's message.
std::expected<void, std::string> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                                        std::span<const std::uint8_t> data);

// The key id as minisign prints it: the eight bytes read as a little-endian number, 16 upper-case hex digits.
std::string key_id_text(std::span<const std::uint8_t, 8> key_id);

}  // namespace orlavo::updates
