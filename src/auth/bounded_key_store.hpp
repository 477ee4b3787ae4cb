#pragma once
// A key holder whose calls run on the async runtime's blocking pool and are given up after a time-out, so
// that a locked keyring or a bus that never answers fails the call instead of stalling its caller (the key
// lane and the start-up thread). A call given up is cancelled and finishes on the pool; it fails as
// unanswered.

#include <chrono>
#include <memory>

#include "auth/key_store.hpp"
#include "framework/async_runtime.hpp"

namespace orlavo::auth {

inline constexpr std::chrono::milliseconds kKeyStoreTimeout{10'000};

class BoundedKeyStore final : public KeyStore {
public:
    // Without a runtime (or once it is gone) every call fails: the inner holder is never called in line.
    BoundedKeyStore(std::shared_ptr<KeyStore> inner, std::weak_ptr<framework::AsyncRuntime> runtime,
                    std::chrono::milliseconds timeout = kKeyStoreTimeout)
        : inner_(std::move(inner)), runtime_(std::move(runtime)), timeout_(timeout) {}

    KeyLoad load(const framework::CancelToken& cancel) override;
    std::expected<void, KeyStoreError> save(std::span<const std::uint8_t> bytes,
                                            const framework::CancelToken& cancel) override;

private:
    std::shared_ptr<KeyStore> inner_;
    std::weak_ptr<framework::AsyncRuntime> runtime_;
    std::chrono::milliseconds timeout_;
};

}  // namespace orlavo::auth
