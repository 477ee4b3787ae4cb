#pragma once
// The updater of this build: the feed over HTTPS, the package downloaded with a size cap and verified with
// minisign, and installed by replacing the running AppImage file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugins/updater.hpp"
#include "telemetry/http_client.hpp"
#include "updates/minisign.hpp"

namespace orlavo::updates {

inline constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 1024ULL * 1024 * 1024;

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // feed URLs, each https
    std::string pubkey;                  // Base64 of a minisign public-key file
    std::string current_version;
    // The running AppImage ($APPIMAGE); none when the application does not run from one.
    std::optional<std::filesystem::path> appimage;
    std::string ca_file;  // tests only: the authorities to trust instead of the system's
    std::uint64_t max_feed_bytes = kMaxFeedBytes;
    std::uint64_t max_package_bytes = kMaxPackageBytes;
    std::chrono::milliseconds feed_timeout{30'000};
    std::chrono::milliseconds download_timeout{30 * 60'000};
    // Runs right before the new file takes the AppImage's place.
    std::function<void()> before_install;
    // Starts the installed application and ends this process.
    std::function<framework::Result<void>()> restart;
};

class AppImageUpdater final : public framework::Updater {
public:
    AppImageUpdater(UpdaterConfig config, MinisignPublicKey key, std::shared_ptr<telemetry::HttpClient> client);

    framework::Result<std::optional<framework::Update>> check() override;
    framework::Result<std::vector<std::uint8_t>> download(const framework::Update& update,
                                                          const framework::DownloadProgress& on_progress,
                                                          const std::function<void()>& on_finished) override;
    framework::Result<void> install(const framework::Update& update, std::span<const std::uint8_t> bytes) override;
    framework::Result<void> restart() override;

private:
    UpdaterConfig config_;
    MinisignPublicKey key_;
    std::shared_ptr<telemetry::HttpClient> client_;
};

// The updater, or why it cannot be built: no feed address, one that is not https, or a key that is not a
// minisign public key.
framework::Result<std::shared_ptr<AppImageUpdater>> build_updater(UpdaterConfig config);

}  // namespace orlavo::updates
