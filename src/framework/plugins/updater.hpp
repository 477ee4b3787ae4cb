#pragma once
// The updater's interface: check the feed, download with progress, verify and install, restart. The plug-in
// holds the configuration's "updater" settings and the implementation that a later module installs.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/plugin.hpp"

namespace orlavo::framework {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // feed URLs
    std::string pubkey;                  // Base64 of a minisign public-key file; empty: updating disabled
    std::string install_mode = "quiet";
    // From the configuration's plugins["updater"]; missing members keep their defaults.
    static UpdaterSettings from_config(const Json& plugins);
};

// One available update, as the feed describes it for this platform.
struct Update {
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;  // the minisign signature text
};

// chunk: bytes received in this step; total: the whole size when the server gave it.
using DownloadProgress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

class Updater {
public:
    virtual ~Updater() = default;
    // The newer update, none when up to date, or the error text.
    virtual Result<std::optional<Update>> check() = 0;
    // The verified package bytes.
    virtual Result<std::vector<std::uint8_t>> download(const Update& update, const DownloadProgress& on_progress,
                                                       const std::function<void()>& on_finished) = 0;
    // Installs the package; on success the process may end here (exit code 0).
    virtual Result<void> install(const Update& update, std::span<const std::uint8_t> bytes) = 0;
    // Starts the installed application again and ends this process.
    virtual Result<void> restart() = 0;
};

class UpdaterPlugin final : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    Result<void> initialize(AppHandle& app) override;

    const UpdaterSettings& settings() const { return settings_; }
    void set_updater(std::shared_ptr<Updater> updater);
    std::shared_ptr<Updater> updater() const;  // null until a module installs one

private:
    UpdaterSettings settings_;
    mutable std::mutex mutex_;
    std::shared_ptr<Updater> updater_;
};

}  // namespace orlavo::framework
