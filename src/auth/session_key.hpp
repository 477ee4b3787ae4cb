#pragma once
// The session key: loaded from its holder once per process and cached in the store, or made and saved on
// the first write. Failures are tags (static texts) for telemetry, never for the user.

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

using KeyResult = std::expected<std::optional<SessionKey>, std::string_view>;

// The cached key; else, with `create` false, the load error that start-up remembered; else the holder's key
// (cached when it is 32 bytes). With `create`, a missing key is made from the system's random source and
// saved. The key lock is held throughout, the holder's calls included.
KeyResult session_key(Store& store, bool create);

}  // namespace orlavo::auth
