/*
 * Loads the session key once at start-up, only when the store's folder holds the saved session
 * file, and records a failed load's error tag on the store.
 */
#include "backend/session_key_preload.hpp"

#include <mutex>

#include "platform/files.hpp"

namespace orlavo::backend {

void preload_session_key(const framework::AppHandle& app, const SessionKeyLoader& load) {
    auto store = app.try_state<auth::Store>();
    if (!store || !load) return;
    if (!platform::file_info(store->dir / kSessionFileName)) return;
    auto key = load(*store, false);
    // A successful load or an unanswered holder leaves load_error as it was; only a real failure
    // overwrites it.
    if (key || key.error().unanswered) return;
    std::lock_guard lock(store->load_error_mutex);
    store->load_error = key.error().tag;
}

}  // namespace orlavo::backend
