/*
 * Keeps, per thread, the last input text and its parse_url result, and parses again only when a
 * call brings different text.
 */
#include "util/url_remembered.hpp"

#include <string>

namespace orlavo::util {

const std::optional<Url>& parse_url_remembered(std::string_view input) {
    thread_local std::string last_input;
    thread_local std::optional<Url> last;
    thread_local bool parsed_once = false;
    if (!parsed_once || last_input != input) {
        last = parse_url(input);
        last_input.assign(input);
        parsed_once = true;
    }
    return last;
}

}  // namespace orlavo::util
