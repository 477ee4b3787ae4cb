#pragma once
// Loading the session key at start-up, before the interface asks for the saved session.

#include <functional>
#include <string_view>

#include "auth/session_key.hpp"
#include "auth/store.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::string_view kSessionFileName = "auth.v2.enc";

// auth::session_key's shape: an error tag, no key, or the key.
using SessionKeyLoader = std::function<auth::KeyResult(auth::Store&, bool)>;

// When the registered store's folder holds a saved session, loads the key without creating one (the store
// caches it); an error tag replaces the store's remembered load error, unless the holder gave no answer in
// time (a bound of ours, not a failure of the store: the next read asks again). Without a saved session the
// key store is not touched.
void preload_session_key(const framework::AppHandle& app, const SessionKeyLoader& load);

}  // namespace orlavo::backend
