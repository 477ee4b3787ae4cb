#pragma once
// The desktop's credential store: the Secret Service over the session bus (libsecret). One item per
// (service, user) pair, matched by those two attributes alone. Calls block on the bus; any thread may make
// them, and another thread may cancel one through its CredentialCancel.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::platform {

// Cancels one credential-store call in flight (a locked keyring's prompt or a bus that does not answer).
// cancel() may come from any thread, before or during the call; a cancelled call fails.
class CredentialCancel {
public:
    CredentialCancel();
    ~CredentialCancel();
    CredentialCancel(const CredentialCancel&) = delete;
    CredentialCancel& operator=(const CredentialCancel&) = delete;

    void cancel();
    void* native() const { return cancellable_; }  // the GCancellable, for the implementation only

private:
    void* cancellable_;
};

struct CredentialName {
    std::string_view service;
    std::string_view user;
};

// The stored secret, none when no item matches, or the store's error text (no secret in it).
using CredentialRead = std::expected<std::optional<std::string>, std::string>;
CredentialRead credential_read(const CredentialName& name, CredentialCancel* cancel = nullptr);

// Stores `secret` in the default collection, replacing a matching item.
std::expected<void, std::string> credential_write(const CredentialName& name, std::string_view secret,
                                                  CredentialCancel* cancel = nullptr);

// Deletes every matching item; none matching is success.
std::expected<void, std::string> credential_delete(const CredentialName& name, CredentialCancel* cancel = nullptr);

}  // namespace orlavo::platform
