/*
 * Compresses embedded files with Brotli and hashes scripts with SHA-256 for a content-security
 * policy, throwing runtime_error on any library failure.
 */
#include "config/generator/digest.hpp"

#include <stdexcept>

#include <brotli/encode.h>
#include <openssl/evp.h>

namespace orlavo::config::generator {

std::vector<std::uint8_t> brotli_compress(std::string_view data) {
    // Sized to Brotli's bound for this input; size goes in as the capacity and comes back as the
    // bytes written. A zero bound, which the library gives for an input too large, counts as
    // failure.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
    std::size_t size = out.size();
    if (out.empty() ||
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                              reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data()) != BROTLI_TRUE) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_sha256(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // Base64 takes 4 characters per 3 bytes, rounded up, plus one for the terminator
    // EVP_EncodeBlock writes: 32 digest bytes give 44 + 1.
    std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                        static_cast<int>(digest_size));
    base64.resize(static_cast<std::size_t>(written));
    return "'sha256-" + base64 + "'";
}

}  // namespace orlavo::config::generator
