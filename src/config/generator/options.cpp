#include "config/generator/options.hpp"

namespace orlavo::config::generator {

namespace {

std::expected<void, std::string> add_asset(Options& options, std::string_view value) {
    const auto split = value.find('=');
    if (split == std::string_view::npos || split == 0 || value.front() != '/' || split + 1 == value.size()) {
        return std::unexpected("--asset wants /path=file, got \"" + std::string(value) + "\"");
    }
    const std::string path(value.substr(0, split));
    if (!options.assets.emplace(path, std::filesystem::path(value.substr(split + 1))).second) {
        return std::unexpected("asset " + path + " given twice");
    }
    return {};
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
    Options options;
    if (args.empty()) {
        return std::unexpected("usage: orlavo_embed header|context --config=FILE --out=FILE [options]");
    }
    if (args[0] == "header") {
        options.mode = Mode::header;
    } else if (args[0] == "context") {
        options.mode = Mode::context;
    } else {
        return std::unexpected("unknown mode \"" + std::string(args[0]) + "\"");
    }
    for (const std::string_view arg : args.subspan(1)) {
        const auto split = arg.find('=');
        if (!arg.starts_with("--") || split == std::string_view::npos) {
            return std::unexpected("expected --key=value, got \"" + std::string(arg) + "\"");
        }
        const std::string_view key = arg.substr(2, split - 2);
        const std::string_view value = arg.substr(split + 1);
        if (key == "config") {
            options.config = value;
        } else if (key == "out") {
            options.out = value;
        } else if (key == "version") {
            options.version = value;
        } else if (key == "staging") {
            if (value != "0" && value != "1") {
                return std::unexpected("--staging wants 0 or 1");
            }
            options.staging = value == "1";
        } else if (key == "update-endpoint") {
            options.update_endpoint = value;
        } else if (key == "update-pubkey") {
            options.update_pubkey = value;
        } else if (key == "asset") {
            if (auto added = add_asset(options, value); !added) {
                return std::unexpected(added.error());
            }
        } else {
            return std::unexpected("unknown option --" + std::string(key));
        }
    }
    if (options.config.empty() || options.out.empty()) {
        return std::unexpected("--config and --out are required");
    }
    if (options.mode == Mode::context && options.version.empty()) {
        return std::unexpected("--version is required");
    }
    return options;
}

}  // namespace orlavo::config::generator
