// orlavo_embed: generates the command list header and the application context at build time.

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "config/generator/app_list.hpp"
#include "config/generator/options.hpp"
#include "config/generator/writers.hpp"

namespace {

using namespace orlavo::config::generator;

// Leaves an unchanged file alone so that what includes it is not rebuilt.
bool write_if_changed(const std::filesystem::path& file, const std::string& text) {
    {
        // Reads the whole current file; if it already holds the text, nothing is written and its
        // timestamp stays.
        std::ifstream in(file, std::ios::binary);
        if (in && std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} == text) {
            return true;
        }
    }
    std::error_code ignored;
    // Errors are ignored here; a directory that cannot be made shows up as the write below
    // failing.
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Writing a sibling temporary and renaming it over the target replaces the target only once
    // the whole text has been written.
    const auto temporary = std::filesystem::path(file).concat(".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

int run(const std::vector<std::string_view>& args) {
    const auto options = parse_options(args);
    if (!options) {
        std::cerr << "orlavo_embed: " << options.error() << "\n";
        // Exit code 2 marks a command-line mistake; 1 marks a bad list, a failed generation or a
        // failed write.
        return 2;
    }
    const auto list = read_app_list(options->config);
    if (!list) {
        std::cerr << "orlavo_embed: " << list.error() << "\n";
        return 1;
    }
    std::string text;
    if (options->mode == Mode::header) {
        text = commands_header(*list);
    } else {
        auto source = context_source(*list, *options);
        if (!source) {
            std::cerr << "orlavo_embed: " << source.error() << "\n";
            return 1;
        }
        text = std::move(*source);
    }
    if (!write_if_changed(options->out, text)) {
        std::cerr << "orlavo_embed: cannot write " << options->out.string() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name so that args[0] is the mode.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const std::exception& error) {
        std::cerr << "orlavo_embed: " << error.what() << "\n";
        return 1;
    }
}
