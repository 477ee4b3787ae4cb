#pragma once
// The session store's state: where the session file lives, under which service name its key is kept in the
// credential store, and the key once loaded.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::auth {

struct Store {
    Store(std::filesystem::path data_dir, std::string key_service)
        : dir(std::move(data_dir)), service(std::move(key_service)) {}

    std::filesystem::path dir;
    std::string service;  // the credential store's service name: the product name ("Orlavo" or "Orlavo Staging")

    mutable std::mutex load_error_mutex;
    std::optional<std::string_view> load_error;

    mutable std::mutex key_mutex;
    bool cached = false;
    std::array<std::uint8_t, 32> key{};
};

}  // namespace orlavo::auth
