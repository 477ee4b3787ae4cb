#pragma once
// The per-launch record that setup registers once and every module reads.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace orlavo {

// Paths, ports and build flags: built first as one group and copied into Shell as a unit;
// backend::interface_origin needs only this group.
struct ShellLayout {
    std::filesystem::path backend_dir;
    std::filesystem::path python_exe;
    std::filesystem::path data_dir;
    std::filesystem::path service_data_dir;
    std::optional<std::uint16_t> dev_server_port;
    std::uint16_t control_port = 18787;
    std::uint16_t ws_port = 18765;
    std::uint16_t oauth_port = 18788;
    bool packaged = true;
    bool staging = false;
};

struct Shell : ShellLayout {
    std::string instance;     // UUID v4, hyphenated lower-case
    std::string app_version;  // "0.3.3"

    // "es", "en" or "system"; read and replaced only under language_mutex.
    mutable std::mutex language_mutex;
    std::string language = "system";

    bool start_hidden = false;
    std::atomic<bool> ui_ready{false};

    std::string current_language() const {
        std::lock_guard lock(language_mutex);
        return language;
    }
};

}  // namespace orlavo
