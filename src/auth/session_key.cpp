#include "auth/session_key.hpp"

#include <algorithm>
#include <cstddef>

#include <openssl/crypto.h>

#include "platform/random.hpp"

namespace orlavo::auth {

namespace {

KeyResult cache(Store& store, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), store.key.begin());
    store.cached = true;
    return store.key;
}

}  // namespace

KeyResult session_key(Store& store, bool create) {
    // 1. A caller that cannot get the lock in time fails as a stalled holder would.
    std::unique_lock lock(store.key_mutex, std::defer_lock);
    if (!lock.try_lock_for(store.key_lock_wait)) return std::unexpected(kTagKeychainLoad);
    // 2.
    if (store.cached) return store.key;
    // 3.
    if (!create) {
        std::lock_guard remembered(store.load_error_mutex);
        if (store.load_error) return std::unexpected(*store.load_error);
    }
    // 4.
    auto loaded = store.key_store->load(framework::CancelToken());
    if (!loaded) return std::unexpected(kTagKeychainLoad);
    if (!*loaded) {
        if (!create) return std::nullopt;
        SessionKey fresh{};
        platform::system_random().fill(std::as_writable_bytes(std::span(fresh)));
        auto saved = store.key_store->save(fresh, framework::CancelToken());
        if (!saved) {
            OPENSSL_cleanse(fresh.data(), fresh.size());
            return std::unexpected(kTagKeychainSave);
        }
        auto key = cache(store, fresh);
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return key;
    }
    std::vector<std::uint8_t>& bytes = **loaded;
    KeyResult result = bytes.size() == store.key.size() ? cache(store, bytes) : std::unexpected(kTagInvalidKey);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return result;
}

}  // namespace orlavo::auth
