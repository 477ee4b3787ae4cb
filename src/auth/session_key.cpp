/*
 * Finds the session key under store.key_mutex: from the cached key, from the remembered load error
 * for a read, or from the key holder. session_key_at_once never waits and never asks the holder;
 * session_key_by waits for the lock until a deadline and asks the holder only when the request was
 * not already late. A key the holder gives is cached, so later calls skip it.
 */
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

// 2-3, under the key lock.
std::optional<KeyResult> known_answer(Store& store, bool create) {
    // The cached key answers reads and writes alike; only a read falls back to the remembered load
    // error, so a write asks the holder again.
    if (store.cached) return KeyResult(store.key);
    if (!create) {
        std::lock_guard remembered(store.load_error_mutex);
        if (store.load_error) return KeyResult(std::unexpected(KeyFailure(*store.load_error)));
    }
    return std::nullopt;
}

// 4, under the key lock.
KeyResult ask_holder(Store& store, bool create, const framework::CancelToken& cancel) {
    auto loaded = store.key_store->load(cancel);
    if (!loaded) return std::unexpected(KeyFailure(kTagKeychainLoad, loaded.error().unanswered));
    if (!*loaded) {
        // A read that finds no stored key answers an empty optional; only a write makes one.
        if (!create) return std::nullopt;
        SessionKey fresh{};
        platform::system_random().fill(std::as_writable_bytes(std::span(fresh)));
        auto saved = store.key_store->save(fresh, cancel);
        if (!saved) {
            OPENSSL_cleanse(fresh.data(), fresh.size());
            return std::unexpected(KeyFailure(kTagKeychainSave, saved.error().unanswered));
        }
        auto key = cache(store, fresh);
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return key;
    }
    std::vector<std::uint8_t>& bytes = **loaded;
    // Bytes of any other length fail with kTagInvalidKey and are not cached, so the next call asks
    // the holder again.
    KeyResult result = bytes.size() == store.key.size() ? cache(store, bytes) : std::unexpected(kTagInvalidKey);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return result;
}

}  // namespace

KeyResult session_key(Store& store, bool create) {
    return session_key_by(store, create, std::chrono::steady_clock::now() + store.key_lock_wait,
                          framework::CancelToken());
}

KeyResult session_key_by(Store& store, bool create, std::chrono::steady_clock::time_point start_by,
                         const framework::CancelToken& cancel) {
    // Decided before the lock wait: a request already past start_by can still answer from the
    // cache but never asks the holder.
    const bool late = std::chrono::steady_clock::now() >= start_by;
    // 1. A caller that cannot get the lock in time fails as a stalled holder would.
    std::unique_lock lock(store.key_mutex, std::defer_lock);
    if (!lock.try_lock_until(start_by)) return std::unexpected(KeyFailure(kTagKeychainLoad, true));
    if (auto known = known_answer(store, create)) return *known;
    if (late) return std::unexpected(KeyFailure(kTagKeychainLoad, true));
    return ask_holder(store, create, cancel);
}

std::optional<KeyResult> session_key_at_once(Store& store, bool create) {
    std::unique_lock lock(store.key_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return known_answer(store, create);
}

}  // namespace orlavo::auth
