#pragma once
// A real HTTPS feed with a throw-away authority, a minisign key pair, a signed package and a running "AppImage"
// of the old version, with the helpers that run one check to its end and read what it recorded.

#include <filesystem>
#include <string>
#include <vector>

#include "util/json.hpp"

#include "platform/support/temp_folder.hpp"
#include "telemetry/support/delivery_world.hpp"
#include "telemetry/support/https_server.hpp"
#include "updates/support/minisign_cli.hpp"
#include "updates/support/updates_world.hpp"

namespace orlavo::testing {

inline constexpr const char* kFeedNotes = "# en\n- [new] Live captions\n# es\n- [nuevo] Subtítulos\n";

struct Feed {
    MinisignKeys keys;
    HttpsServer server{"files"};
    std::filesystem::path www = server.ca_file().parent_path() / "www";
    TempFolder install_folder;
    std::filesystem::path appimage = install_folder / "Orlavo.AppImage";
    std::string package = "#!/bin/sh\necho new version\n" + std::string(200'000, '#') + "\n";

    Feed();

    // The manifest offering `version`, its package at `url_suffix` after the package's own path.
    nlohmann::json manifest(const std::string& version = "0.4.0", const std::string& url_suffix = "") const;
    void publish(const nlohmann::json& feed) const;
    void publish() const { publish(manifest()); }
    // Replaces the package with `bytes`; a manifest made after it signs them.
    void set_package(const std::string& bytes);

    UpdatesWorldOptions options() const;

    // Nothing but the old AppImage in its folder.
    void expect_untouched() const;
};

// The "update_step" pairs as "stage/reason" (sorted), and the "update_failed" events, that reached the server.
struct Steps {
    std::vector<std::string> usage;
    std::vector<std::string> failed;
};
Steps recorded_steps(const DeliveryWorld& delivery);

// Runs one check to its end and answers the last state.
nlohmann::json run_check(UpdatesWorld& world);

// The lines of `text` that start with "[updater] ", without their line breaks.
std::vector<std::string> updater_lines(const std::string& text);

}  // namespace orlavo::testing
