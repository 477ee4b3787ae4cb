#pragma once
// Loading the session key at start-up, before the interface asks for the saved session.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "auth/store.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::string_view kSessionFileName = "auth.v2.enc";

// auth::session_key's shape: an error tag, no key, or the key.
using SessionKeyLoader =
    std::function<std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view>(auth::Store&, bool)>;

// When the registered store's folder holds a saved session, loads the key without creating one (the store
// caches it); an error tag replaces the store's remembered load error. Without a saved session the key
// store is not touched.
void preload_session_key(const framework::AppHandle& app, const SessionKeyLoader& load);

}  // namespace orlavo::backend
