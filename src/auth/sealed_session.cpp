/*
 * Seals and opens the session file with AES-256-GCM through OpenSSL's EVP calls. seal_session
 * writes nonce, ciphertext and tag into one string sized up front; open_session splits that layout
 * back and returns text only when the tag checks and the result is UTF-8. Each call owns its
 * cipher context, freed by the deleter on every path.
 */
#include "auth/sealed_session.hpp"

#include <climits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "util/utf8.hpp"

namespace orlavo::auth {

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// The const overload serves input views; the mutable one gives OpenSSL a buffer to write into.
const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// The session text is at most 64 KiB, far below what one EVP call takes.
bool fits(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

std::optional<std::string> seal_session(const SessionKey& key, const Nonce& nonce, std::string_view text) {
    if (!fits(text.size())) return std::nullopt;
    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    // For 5 bytes of text this is 12 + 5 + 16 = 33 bytes; the nonce goes at the front.
    std::string out(kNonceSize + text.size() + kTagSize, '\0');
    std::copy(nonce.begin(), nonce.end(), out.begin());
    int written = 0;
    int final_written = 0;
    // The cipher is chosen first and the IV length set to 12 before key and nonce are given, since
    // EVP's GCM mode takes the length before the nonce.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), bytes_of(out) + kNonceSize, &written, bytes_of(text),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes_of(out) + kNonceSize + written, &final_written) != 1 ||
        static_cast<std::size_t>(written + final_written) != text.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            bytes_of(out) + kNonceSize + text.size()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> open_session(const SessionKey& key, std::string_view sealed) {
    // The subtraction is reached only once the size is at least 12, so it cannot wrap; anything
    // under 28 bytes, say 27, fails.
    if (sealed.size() < kNonceSize || sealed.size() - kNonceSize < kTagSize || !fits(sealed.size())) {
        return std::nullopt;
    }
    const std::string_view nonce = sealed.substr(0, kNonceSize);
    const std::string_view ciphertext = sealed.substr(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    // Copied into a string because the tag call takes a writable pointer.
    std::string tag(sealed.substr(sealed.size() - kTagSize));
    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    std::string plain(ciphertext.size(), '\0');
    int written = 0;
    int final_written = 0;
    // GCM decrypts as it goes; the final call checks the tag (in constant time) and only then is the
    // plaintext handed out. On any failure it is wiped.
    const bool opened =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes_of(plain), &written, bytes_of(ciphertext),
                          static_cast<int>(ciphertext.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), bytes_of(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + written, &final_written) == 1 &&
        static_cast<std::size_t>(written + final_written) == ciphertext.size() && util::is_valid_utf8(plain);
    if (!opened) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace orlavo::auth
