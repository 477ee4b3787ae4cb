#pragma once
// The session key in the desktop's credential store: one item (service = the product name, user =
// "auth-session-key") whose secret is the key as standard Base64 with padding.

#include <string>
#include <string_view>

#include "auth/key_store.hpp"

namespace orlavo::auth {

inline constexpr std::string_view kKeyUser = "auth-session-key";

class CredentialKeyStore final : public KeyStore {
public:
    explicit CredentialKeyStore(std::string service) : service_(std::move(service)) {}

    // A stored text that is not canonical Base64 is an error, as is any failure of the store.
    KeyLoad load(const framework::CancelToken& cancel) override;
    std::expected<void, KeyStoreError> save(std::span<const std::uint8_t> bytes,
                                            const framework::CancelToken& cancel) override;

private:
    std::string service_;
};

}  // namespace orlavo::auth
