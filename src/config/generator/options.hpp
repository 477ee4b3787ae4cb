#pragma once
// The command line of orlavo_embed.

#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace orlavo::config::generator {

enum class Mode { header, context };

struct Options {
    Mode mode = Mode::context;
    std::filesystem::path config;  // the list: src/config/app.json
    std::filesystem::path out;
    // context only
    std::string version;
    bool staging = false;
    std::string update_endpoint;
    std::string update_pubkey;
    std::map<std::string, std::filesystem::path> assets;  // embedded path -> file to embed
    std::map<std::string, std::filesystem::path> icons;   // bundle icon as listed ("icons/32x32.png") -> file
};

// Reads "header|context --key=value ..."; --asset=/path=file and --icon=listed/path=file may repeat.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace orlavo::config::generator
