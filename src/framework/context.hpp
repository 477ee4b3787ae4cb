#pragma once
// The application configuration fixed at build time (generated from one list by the build).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace orlavo::framework {

struct EmbeddedAsset {
    std::string_view path;                 // begins with "/"
    std::span<const std::uint8_t> brotli;  // the file's contents, Brotli-compressed
};

// A permission of the application's manifest: the commands it allows and the ones it denies.
struct Permission {
    std::string identifier;           // "allow-toggle-overlay", "deny-toggle-overlay", ...
    std::vector<std::string> allow;   // command names
    std::vector<std::string> deny;
};

struct Context {
    std::string product_name;   // "Orlavo"
    std::string version;        // "0.3.3"
    std::string identifier;     // bundle identifier
    std::string package_name;   // "orlavo"
    std::vector<std::string> icons;
    std::span<const EmbeddedAsset> icon_images;  // the PNG files of `icons`, under the same paths
    std::span<const EmbeddedAsset> assets;  // in table order
    std::vector<std::string> script_hashes; // "'sha256-...'" for menu.js, splash.js, guides.js (present ones)
    nlohmann::json plugins;                 // {"updater": {"endpoints": [...], "pubkey": "...", ...}}
    std::vector<Permission> permissions;    // the application's manifest, in order
};

// The decompressed contents of an embedded asset, or nullopt when the path is not in the table
// or its data does not decompress.
std::optional<std::string> load_asset(const Context& context, std::string_view path);
// The same for an icon image, by its path in `icons` ("icons/32x32.png").
std::optional<std::string> load_icon_image(const Context& context, std::string_view path);

}  // namespace orlavo::framework
