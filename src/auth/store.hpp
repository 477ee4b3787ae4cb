#pragma once
// The session store's state: where the session file lives, the holder of its key between launches, the
// error the start-up load remembered, the key once loaded, and the thread on which the commands ask the
// holder for it. Shared by the command tasks, that thread and the start-up thread; the two locks are taken in
// the order key, then load error, never the other way.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/key_lane.hpp"
#include "auth/key_lock.hpp"
#include "auth/key_store.hpp"

namespace orlavo::auth {

using SessionKey = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kSessionFileName = "auth.v2.enc";

struct Store {
    // Without a holder the key lives in the credential store under `key_service`, called in line.
    Store(std::filesystem::path data_dir, std::string key_service, std::shared_ptr<KeyStore> holder = nullptr);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::filesystem::path session_file() const { return dir / kSessionFileName; }

    std::filesystem::path dir;
    std::string service;  // the credential store's service name: the product name ("Orlavo" or "Orlavo Staging")
    std::shared_ptr<KeyStore> key_store;

    mutable std::mutex load_error_mutex;
    std::optional<std::string_view> load_error;

    // Held across the key holder's calls, which are themselves bounded; a caller waits at most this long
    // for it (a command's request, for its turn on the key lane) and then fails as the holder would.
    std::chrono::milliseconds key_lock_wait{30'000};
    mutable KeyLock key_mutex;
    bool cached = false;
    SessionKey key{};

    // Where the commands ask the holder, so that no runtime worker waits for it; stopped (bounded) at exit.
    // Last, so that it ends first.
    KeyLane key_lane;
};

// The holder that the application uses: the credential store, called on the runtime's blocking pool with a
// time-out.
std::shared_ptr<KeyStore> standard_key_store(const std::string& service, std::weak_ptr<framework::AsyncRuntime> runtime);

}  // namespace orlavo::auth
