/*
 * Parses the generator's command line. The first argument picks header or context mode, and every
 * later one must be --key=value, split at its first "=". An unknown key, a bad --staging value, or
 * a malformed or repeated --asset or --icon stops parsing with an error text. Required values are
 * checked only after all arguments are read, so their order does not matter.
 */
#include "config/generator/options.hpp"

namespace orlavo::config::generator {

namespace {

// Adds one "path=file" value of --asset (paths begin with "/") or --icon (paths as the list gives them).
std::expected<void, std::string> add_file(std::map<std::string, std::filesystem::path>& files, std::string_view value,
                                          std::string_view what, std::string_view form) {
    const auto split = value.find('=');
    // The form decides the check: "/path" demands a leading slash, while "listed/path" does not.
    const bool slash_wanted = form.starts_with('/');
    // Rejects a value with no "=", an empty path or an empty file: "/a.js=" and "=x" fail, while
    // "/a.js=out/a.js" splits into "/a.js" and "out/a.js".
    if (split == std::string_view::npos || split == 0 || split + 1 == value.size() ||
        (slash_wanted && value.front() != '/')) {
        return std::unexpected("--" + std::string(what) + " wants " + std::string(form) + "=file, got \"" +
                               std::string(value) + "\"");
    }
    const std::string path(value.substr(0, split));
    // emplace leaves the map unchanged and reports false when the path is already present.
    if (!files.emplace(path, std::filesystem::path(value.substr(split + 1))).second) {
        return std::unexpected(std::string(what) + " " + path + " given twice");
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
        // Only the first "=" splits, so --asset=/p=file keeps "/p=file" as its value for add_file
        // to split again.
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
        } else if (key == "asset" || key == "icon") {
            auto added = key == "asset" ? add_file(options.assets, value, key, "/path")
                                        : add_file(options.icons, value, key, "listed/path");
            if (!added) {
                return std::unexpected(added.error());
            }
        } else {
            return std::unexpected("unknown option --" + std::string(key));
        }
    }
    // Without --config or --out every mode fails; --version is needed only in context mode.
    if (options.config.empty() || options.out.empty()) {
        return std::unexpected("--config and --out are required");
    }
    if (options.mode == Mode::context && options.version.empty()) {
        return std::unexpected("--version is required");
    }
    return options;
}

}  // namespace orlavo::config::generator
