#pragma once
// The session file's bytes: a 12-byte nonce, the AES-256-GCM ciphertext of the session text (no associated
// data), and the 16-byte tag. No header and no version: the file is n + 28 bytes for n bytes of text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "auth/store.hpp"

namespace orlavo::auth {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
using Nonce = std::array<std::uint8_t, kNonceSize>;

// Nonce, ciphertext, tag; none when the cipher fails.
std::optional<std::string> seal_session(const SessionKey& key, const Nonce& nonce, std::string_view text);

// The session text; none when the bytes are too short, fail authentication (any byte changed) or are not
// UTF-8. Nothing of the plaintext is returned or kept unless the tag matched.
std::optional<std::string> open_session(const SessionKey& key, std::string_view sealed);

}  // namespace orlavo::auth
