/*
 * Keeps the session key as one credential-store item, turning key bytes into Base64 secret text on
 * save and back on load. Each call hands a cancelled token on to the platform store's own cancel
 * switch, through a registration kept alive until the call returns.
 */
#include "auth/credential_key_store.hpp"

#include <algorithm>

#include "platform/credential_store.hpp"
#include "util/base64.hpp"

namespace orlavo::auth {

namespace {

// Wipes a copy of the key's text when it goes.
struct WipedText {
    std::string text;
    // Zeroed in place before the string frees its buffer, so the secret text is not left in
    // released memory.
    ~WipedText() { std::fill(text.begin(), text.end(), '\0'); }
};

}  // namespace

KeyLoad CredentialKeyStore::load(const framework::CancelToken& cancel) {
    platform::CredentialCancel switch_off;
    auto registration = cancel.on_cancel([&switch_off] { switch_off.cancel(); });
    auto read = platform::credential_read({service_, kKeyUser}, &switch_off);
    if (!read) return std::unexpected(std::move(read.error()));
    // An absent item is no error: an empty optional means no key is stored.
    if (!*read) return std::optional<std::vector<std::uint8_t>>();
    WipedText secret{std::move(**read)};
    auto bytes = util::base64_decode(secret.text);
    if (!bytes) return std::unexpected(std::string("the stored key is not canonical Base64"));
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

std::expected<void, KeyStoreError> CredentialKeyStore::save(std::span<const std::uint8_t> bytes,
                                                            const framework::CancelToken& cancel) {
    platform::CredentialCancel switch_off;
    auto registration = cancel.on_cancel([&switch_off] { switch_off.cancel(); });
    WipedText secret{util::base64_encode(bytes)};
    return platform::credential_write({service_, kKeyUser}, secret.text, &switch_off);
}

}  // namespace orlavo::auth
