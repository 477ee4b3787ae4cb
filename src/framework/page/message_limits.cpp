/*
 * Checks a page's message text against the size and nesting bounds before parsing, giving a
 * refusal text when one is exceeded. The nesting check scans the raw text once, counting brackets
 * outside strings, so a deep message is refused without being built or recursed into.
 */
#include "framework/page/message_limits.hpp"

namespace orlavo::framework::page {

bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so \" inside a string does not end it.
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                // Stops at the first bracket beyond the limit, without scanning the rest.
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                // Stray closing brackets never make depth negative; malformed text is left for the
                // parser to refuse.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

std::optional<std::string> message_limit_exceeded(std::string_view text) {
    if (text.size() > kMaxMessageBytes) {
        return "the message is larger than " + std::to_string(kMaxMessageBytes) + " bytes";
    }
    // The envelope object is one level more than the arguments it carries.
    if (nested_deeper_than(text, kMaxArgumentDepth + 1)) {
        return "nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
    }
    return std::nullopt;
}

}  // namespace orlavo::framework::page
