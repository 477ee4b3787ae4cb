#pragma once
// Calls from start-up and exit into modules that are not built yet. Each keeps the name and the signature
// that its module will provide; when a module lands, its entry here is deleted and its own header is
// included instead, so the callers do not change.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "auth/store.hpp"
#include "framework/app.hpp"

namespace orlavo::auth {
// The session key: an error tag, none, or the key. Until the session store exists no key can be loaded.
std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view> session_key(Store& store, bool create);
}  // namespace orlavo::auth

