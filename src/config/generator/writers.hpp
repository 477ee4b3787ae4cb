#pragma once
// The two generated files: the command list header and the source of main::generated_context.

#include <expected>
#include <string>
#include <string_view>

#include "config/generator/app_list.hpp"
#include "config/generator/options.hpp"

namespace orlavo::config::generator {

// A C++ string literal holding exactly `text`.
std::string cpp_string(std::string_view text);

std::string commands_header(const AppList& list);

// Reads, compresses and hashes the assets; fails on an unreadable file, an asset outside the table or
// updater settings that cannot be right.
std::expected<std::string, std::string> context_source(const AppList& list, const Options& options);

}  // namespace orlavo::config::generator
