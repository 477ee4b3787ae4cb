#pragma once
// The one list from which the configuration and the command header are generated (src/config/app.json).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace orlavo::config::generator {

struct AppList {
    std::string product_name;
    std::string package_name;
    std::string identifier;
    std::string staging_identifier;
    std::vector<std::string> icons;
    std::string updater_install_mode;
    std::vector<std::string> asset_paths;     // the embedded table, in order
    std::vector<std::string> hashed_scripts;  // asset paths whose hashes the context records, in order
    std::vector<std::string> commands;        // snake_case command names, in order
};

std::expected<AppList, std::string> read_app_list(const std::filesystem::path& file);

// "allow-" or "deny-" followed by the command's name with every "_" turned into "-".
std::string permission_name(std::string_view prefix, std::string_view command);

}  // namespace orlavo::config::generator
