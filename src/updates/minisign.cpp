/*
 * Parses minisign public keys and signature files and verifies data with OpenSSL. Text arrives as
 * the Base64 of a whole file; it is decoded, split into lines, and checked for the expected
 * prefixes and byte lengths. A public key line decodes to 42 bytes and a signature line to 74.
 * verify compares key ids first, then checks the Ed25519 signature over the data or over its
 * BLAKE2b-512 digest, and last the global signature. OpenSSL objects are held by unique_ptr with
 * deleters, so each early return frees them.
 */
#include "updates/minisign.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "util/base64.hpp"
#include "updates/lines.hpp"

namespace orlavo::updates {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// minisign refuses longer trusted comments when signing.
constexpr std::size_t kMaxTrustedComment = 8192;
// Cap on the decoded file text, checked after decoding and before splitting into lines.
constexpr std::size_t kMaxFileText = 16384;

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MdDeleter {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Trims surrounding white space before decoding: trailing CR, LF and space, but only space and LF
// at the front.
std::optional<std::string> decode_text(std::string_view base64_text) {
    auto trimmed = base64_text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
        trimmed.remove_suffix(1);
    }
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n')) trimmed.remove_prefix(1);
    auto bytes = util::base64_decode(trimmed);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Layout of the 42 decoded bytes: the two algorithm bytes "Ed", an 8-byte key id at offset 2, and
// the 32-byte Ed25519 key at offset 10. Any other length or algorithm gives none.
std::optional<MinisignPublicKey> key_from_line(std::string_view line) {
    auto bytes = util::base64_decode(line);
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

bool ed25519_verify(const MinisignPublicKey& key, std::span<const std::uint8_t, 64> signature,
                    std::span<const std::uint8_t> message) {
    // Ed25519 signs the message itself, so no digest is named at init and the one-shot
    // EVP_DigestVerify is used.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!pkey || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b_512(std::span<const std::uint8_t> data) {
    // BLAKE2B-512 is fetched by name from the default library context; if it cannot be fetched,
    // the result is none, which verify reports as a signature failure.
    std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!md || !context) return std::nullopt;
    std::array<std::uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_text) {
    // The argument is first tried as a bare key line; only when that fails is it treated as the
    // Base64 of a whole file.
    if (auto bare = key_from_line(base64_text)) return *bare;
    auto text = decode_text(base64_text);
    if (!text || text->size() > kMaxFileText) return std::unexpected(std::string("Invalid public key encoding"));
    auto lines = split_lines(*text);
    // The file must have exactly two lines: the untrusted comment, then the key line.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return std::unexpected(std::string("Invalid public key file"));
    }
    auto key = key_from_line(lines[1]);
    if (!key) return std::unexpected(std::string("Invalid public key"));
    return *key;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view base64_text) {
    auto text = decode_text(base64_text);
    if (!text || text->size() > kMaxFileText) return std::unexpected(std::string("Invalid signature encoding"));
    return parse_signature_file(*text);
}

std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view file_text) {
    auto lines = split_lines(file_text);
    // Exactly four lines are required: untrusted comment, signature line, trusted comment and
    // global signature. A final line break adds none, as split_lines drops it.
    if (lines.size() != 4) return std::unexpected(std::string("Invalid signature file"));
    if (!lines[0].starts_with(kUntrustedPrefix)) {
        return std::unexpected(std::string("Untrusted signature comment should start with \"untrusted comment: \""));
    }
    auto raw = util::base64_decode(lines[1]);
    // 74 bytes: two algorithm bytes, an 8-byte key id at offset 2, and a 64-byte signature at
    // offset 10.
    if (!raw || raw->size() != 74) return std::unexpected(std::string("Invalid signature"));
    MinisignSignature signature;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return std::unexpected(std::string("Unsupported signature algorithm"));
    }
    std::copy_n(raw->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(raw->begin() + 10, 64, signature.signature.begin());
    if (!lines[2].starts_with(kTrustedPrefix)) {
        return std::unexpected(std::string("Trusted signature comment should start with \"trusted comment: \""));
    }
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    // The length is checked in bytes, after the prefix is removed.
    if (signature.trusted_comment.size() > kMaxTrustedComment) {
        return std::unexpected(std::string("Trusted comment too long"));
    }
    auto global = util::base64_decode(lines[3]);
    if (!global || global->size() != 64) return std::unexpected(std::string("Invalid global signature"));
    std::copy_n(global->begin(), 64, signature.global_signature.begin());
    return signature;
}

std::string key_id_text(std::span<const std::uint8_t, 8> key_id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Walks the bytes from last to first, so the last byte gives the first two digits. A first
    // byte 01 followed by seven 00 bytes prints as 0000000000000001.
    for (std::size_t i = key_id.size(); i-- > 0;) {
        text.push_back(kHex[key_id[i] >> 4]);
        text.push_back(kHex[key_id[i] & 0x0F]);
    }
    return text;
}

std::expected<void, std::string> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                                        std::span<const std::uint8_t> data) {
    // The key id check comes first, so a signature made with another key reports both ids rather
    // than a failed signature.
    if (signature.key_id != key.key_id) {
        return std::unexpected("Signature key id is " + key_id_text(signature.key_id) +
                               " but the key id in the public key is " + key_id_text(key.key_id));
    }
    if (signature.prehashed) {
        auto digest = blake2b_512(data);
        if (!digest || !ed25519_verify(key, signature.signature, *digest)) {
            return std::unexpected(std::string(kSignatureFailed));
        }
    } else if (!ed25519_verify(key, signature.signature, data)) {
        return std::unexpected(std::string(kSignatureFailed));
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment's bytes.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!ed25519_verify(key, signature.global_signature, signed_comment)) {
        return std::unexpected(std::string(kCommentSignatureFailed));
    }
    return {};
}

}  // namespace orlavo::updates
