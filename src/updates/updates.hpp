#pragma once
// The update state: what the last check found and the verified download waiting to be installed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/plugins/updater.hpp"

namespace orlavo::updates {

struct Info {
    std::string version;  // the running version
    std::optional<std::string> next;
    std::optional<nlohmann::json> notes;
    std::string state = "idle";
    std::uint8_t progress = 0;
};

// A verified update and its installer bytes.
struct HeldDownload {
    framework::Update update;
    std::vector<std::uint8_t> bytes;
};

struct Updates {
    explicit Updates(std::string running_version) { info.version = std::move(running_version); }

    mutable std::mutex info_mutex;
    Info info;

    mutable std::mutex download_mutex;
    std::optional<HeldDownload> download;

    std::atomic<bool> enabled{false};
};

}  // namespace orlavo::updates
