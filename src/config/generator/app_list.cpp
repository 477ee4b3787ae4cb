/*
 * Reads the application list from a JSON file and checks it before any generator uses it. parse
 * reads each required field, throwing on a missing key or wrong type, a duplicate, an asset path
 * without a leading slash, a hashed script not in the asset table, or a command name outside
 * lowercase snake_case. read_app_list turns every such exception into an error text prefixed with
 * the file's path. permission_name builds the allow and deny names from a command.
 */
#include "config/generator/app_list.hpp"

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace orlavo::config::generator {

namespace {

bool is_command_name(const std::string& name) {
    // Only lowercase letters and underscores, with no underscore at either end: "get_log" passes,
    // while "_x", "getLog" and the empty name fail.
    return !name.empty() && name.front() != '_' && name.back() != '_' &&
           std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

template <class T>
std::vector<T> unique_list(const nlohmann::json& list, const char* what) {
    auto values = list.get<std::vector<T>>();
    // A set collapses duplicates, so a set smaller than the list means some entry repeats.
    if (std::set<T>(values.begin(), values.end()).size() != values.size()) {
        throw std::invalid_argument(std::string("duplicate entry in \"") + what + "\"");
    }
    return values;
}

AppList parse(const nlohmann::json& json) {
    AppList list;
    list.product_name = json.at("productName").get<std::string>();
    list.package_name = json.at("packageName").get<std::string>();
    list.identifier = json.at("identifier").get<std::string>();
    list.staging_identifier = json.at("stagingIdentifier").get<std::string>();
    list.icons = json.at("icons").get<std::vector<std::string>>();
    list.updater_install_mode = json.at("updater").at("windows").at("installMode").get<std::string>();
    for (const auto& asset : json.at("assets")) {
        list.asset_paths.push_back(asset.at("path").get<std::string>());
        if (!list.asset_paths.back().starts_with('/')) {
            throw std::invalid_argument("asset path \"" + list.asset_paths.back() + "\" does not begin with /");
        }
    }
    // Checked after the loop because each asset is an object whose path is read one at a time, not
    // a plain list that unique_list could take.
    if (std::set(list.asset_paths.begin(), list.asset_paths.end()).size() != list.asset_paths.size()) {
        throw std::invalid_argument("duplicate entry in \"assets\"");
    }
    list.hashed_scripts = unique_list<std::string>(json.at("hashedScripts"), "hashedScripts");
    for (const auto& script : list.hashed_scripts) {
        if (std::ranges::find(list.asset_paths, script) == list.asset_paths.end()) {
            throw std::invalid_argument("hashed script " + script + " is not in the asset table");
        }
    }
    list.commands = unique_list<std::string>(json.at("commands"), "commands");
    for (const auto& command : list.commands) {
        if (!is_command_name(command)) {
            throw std::invalid_argument("\"" + command + "\" is not a snake_case command name");
        }
    }
    return list;
}

}  // namespace

std::expected<AppList, std::string> read_app_list(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read " + file.string());
    }
    try {
        return parse(nlohmann::json::parse(in));
    } catch (const std::exception& error) {
        return std::unexpected(file.string() + ": " + error.what());
    }
}

std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (const char c : command) {
        // The prefix "allow-" and "clip_start" give "allow-clip-start".
        name.push_back(c == '_' ? '-' : c);
    }
    return name;
}

}  // namespace orlavo::config::generator
