#pragma once
// The session key: loaded from its holder once per process and cached in the store, or made and saved on
// the first write. Failures are tags (static texts) for telemetry, never for the user.

#include <chrono>
#include <expected>
#include <optional>
#include <string_view>

#include "auth/store.hpp"

namespace orlavo::auth {

inline constexpr std::string_view kTagKeychainLoad = "keychain_load";
inline constexpr std::string_view kTagKeychainSave = "keychain_save";
inline constexpr std::string_view kTagInvalidKey = "invalid_key";
inline constexpr std::string_view kTagDecrypt = "decrypt";
inline constexpr std::string_view kTagWrite = "write";
inline constexpr std::string_view kTagClear = "clear";

// Why no key came: the tag, and whether the holder gave no answer (a time-out of ours, or a key lock that
// was not free in time), which is no failure of the store.
struct KeyFailure {
    KeyFailure(std::string_view tag_in, bool unanswered_in = false) : tag(tag_in), unanswered(unanswered_in) {}
    friend bool operator==(const KeyFailure&, const KeyFailure&) = default;

    std::string_view tag;
    bool unanswered = false;
};

using KeyResult = std::expected<std::optional<SessionKey>, KeyFailure>;

// The cached key; else, with `create` false, the load error that start-up remembered; else the holder's key
// (cached when it is 32 bytes). With `create`, a missing key is made from the system's random source and
// saved. The key lock is held throughout, the holder's calls included; the caller waits for it at most
// `Store.key_lock_wait`.
KeyResult session_key(Store& store, bool create);

// The same for a request that has waited its turn since it was made: the holder is asked only when the key
// lock is had by `start_by`; later, only the cached key or the remembered error can answer. The holder's
// calls see `cancel`.
KeyResult session_key_by(Store& store, bool create, std::chrono::steady_clock::time_point start_by,
                         const framework::CancelToken& cancel);

// What can be answered without the holder, when the key lock is free at once: the cached key, or for a read
// the remembered load error. None when the holder would have to be asked or the lock is held.
std::optional<KeyResult> session_key_at_once(Store& store, bool create);

}  // namespace orlavo::auth
