#pragma once
// Splitting a text into lines the way minisign files and release notes are read.

#include <string_view>
#include <vector>

namespace orlavo::updates {

// Lines split at "\n", each without a trailing "\r"; a final line break gives no extra empty line.
inline std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace orlavo::updates
