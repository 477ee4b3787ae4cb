#include "config/generator/writers.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "config/generator/digest.hpp"

namespace orlavo::config::generator {

namespace {

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read " + file.string());
    }
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::unexpected("cannot read " + file.string());
    }
    return data;
}

bool is_base64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return false;
    }
    const auto padding = text.find('=');
    if (padding != std::string_view::npos &&
        (text.size() - padding > 2 || text.find_first_not_of('=', padding) != std::string_view::npos)) {
        return false;
    }
    return std::ranges::all_of(text.substr(0, padding), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

std::expected<std::string, std::string> updater_json(const AppList& list, const Options& options) {
    if (!options.update_endpoint.starts_with("https://") || options.update_endpoint.size() == 8) {
        return std::unexpected("the update endpoint must be an https URL, got \"" + options.update_endpoint + "\"");
    }
    if (!is_base64(options.update_pubkey)) {
        return std::unexpected("the update public key must be Base64 text (or empty to disable updating)");
    }
    const nlohmann::json plugins = {
        {"updater",
         {{"endpoints", {options.update_endpoint}},
          {"pubkey", options.update_pubkey},
          {"windows", {{"installMode", list.updater_install_mode}}}}}};
    return plugins.dump();
}

std::string byte_array(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    std::string out = "constexpr std::uint8_t " + std::string(name) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i % 24 == 0) ? "\n    " : "";
        out += std::to_string(bytes[i]) + ",";
    }
    return out + "\n};\n";
}

std::string string_list(const std::vector<std::string>& values) {
    std::string out = "{";
    for (const auto& value : values) {
        out += cpp_string(value) + ", ";
    }
    return out + "}";
}

std::string permissions_list(const AppList& list) {
    std::string out;
    for (const auto& command : list.commands) {
        const std::string name = cpp_string(command);
        out += "        {" + cpp_string(permission_name("allow-", command)) + ", {" + name + "}, {}},\n";
        out += "        {" + cpp_string(permission_name("deny-", command)) + ", {}, {" + name + "}},\n";
    }
    return out;
}

struct EmbeddedTable {
    std::string arrays;  // one byte array per file
    std::string rows;    // the table's rows: {"path", array}
    std::size_t count = 0;
};

// The files of `paths` that `files` gives, in the order of `paths`, compressed as the framework's loader
// expects; the arrays are named prefix_0, prefix_1, ...
std::expected<EmbeddedTable, std::string> embed_files(const std::vector<std::string>& paths,
                                                      const std::map<std::string, std::filesystem::path>& files,
                                                      std::string_view prefix) {
    EmbeddedTable out;
    for (const auto& path : paths) {
        const auto file = files.find(path);
        if (file == files.end()) {
            continue;  // not written yet; it is embedded once its file exists
        }
        auto data = read_file(file->second);
        if (!data) {
            return std::unexpected(data.error());
        }
        const std::string name = std::string(prefix) + "_" + std::to_string(out.count++);
        out.arrays += "// " + path + ": " + std::to_string(data->size()) + " bytes\n" +
                      byte_array(name, brotli_compress(*data));
        out.rows += "    {" + cpp_string(path) + ", " + name + "},\n";
    }
    return out;
}

std::string table_definition(std::string_view name, const EmbeddedTable& table) {
    if (table.count == 0) {
        return {};
    }
    return "\nconstexpr framework::EmbeddedAsset " + std::string(name) + "[] = {\n" + table.rows + "};\n";
}

}  // namespace

std::expected<std::string, std::string> context_source(const AppList& list, const Options& options) {
    for (const auto& [path, file] : options.assets) {
        if (std::ranges::find(list.asset_paths, path) == list.asset_paths.end()) {
            return std::unexpected("asset " + path + " is not in the table of " + options.config.string());
        }
    }
    for (const auto& [path, file] : options.icons) {
        if (std::ranges::find(list.icons, path) == list.icons.end()) {
            return std::unexpected("icon " + path + " is not in the icons of " + options.config.string());
        }
    }
    auto updater = updater_json(list, options);
    if (!updater) {
        return std::unexpected(updater.error());
    }
    const auto assets = embed_files(list.asset_paths, options.assets, "asset");
    if (!assets) {
        return std::unexpected(assets.error());
    }
    const auto icons = embed_files(list.icons, options.icons, "icon");
    if (!icons) {
        return std::unexpected(icons.error());
    }
    std::vector<std::string> hashes;
    for (const auto& script : list.hashed_scripts) {
        if (const auto file = options.assets.find(script); file != options.assets.end()) {
            auto data = read_file(file->second);
            if (!data) {
                return std::unexpected(data.error());
            }
            hashes.push_back(csp_sha256(*data));
        }
    }

    const std::string identifier = options.staging ? list.staging_identifier : list.identifier;
    std::ostringstream out;
    out << "// Generated by orlavo_embed from src/config/app.json and the embedded pages. Do not edit.\n"
        << "#include \"main/generated_context.hpp\"\n\n#include <cstdint>\n\n"
        << "namespace orlavo::main {\n\nnamespace {\n\n"
        << assets->arrays << icons->arrays << table_definition("assets", *assets)
        << table_definition("icon_images", *icons) << "\n}  // namespace\n\n"
        << "framework::Context generated_context() {\n"
        << "    framework::Context context;\n"
        << "    context.product_name = " << cpp_string(list.product_name) << ";\n"
        << "    context.version = " << cpp_string(options.version) << ";\n"
        << "    context.identifier = " << cpp_string(identifier) << ";\n"
        << "    context.package_name = " << cpp_string(list.package_name) << ";\n"
        << "    context.icons = " << string_list(list.icons) << ";\n"
        << (assets->count > 0 ? "    context.assets = assets;\n" : "")
        << (icons->count > 0 ? "    context.icon_images = icon_images;\n" : "")
        << "    context.script_hashes = " << string_list(hashes) << ";\n"
        << "    context.plugins = nlohmann::json::parse(" << cpp_string(*updater) << ");\n"
        << "    context.permissions = {\n" << permissions_list(list) << "    };\n"
        << "    return context;\n}\n\n}  // namespace orlavo::main\n";
    return out.str();
}

}  // namespace orlavo::config::generator
