/*
 * Fills a placeholder in script text with one left-to-right scan; the search runs over `script`,
 * not the output, so a value that contains the placeholder is never replaced again.
 */
#include "framework/page/script_text.hpp"

#include <stdexcept>

namespace orlavo::framework::page {

std::string substitute(std::string_view script, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would be found at `from` again and again, and the loop would never end.
    if (placeholder.empty()) {
        throw std::invalid_argument("substitute: empty placeholder");
    }
    std::string out;
    out.reserve(script.size());
    std::size_t from = 0;
    for (auto at = script.find(placeholder); at != std::string_view::npos;
         at = script.find(placeholder, from)) {
        out.append(script, from, at - from);
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(script, from);
    return out;
}

}  // namespace orlavo::framework::page
