/*
 * Renders any byte string as a C++ string literal for generated source: quotes and backslashes get
 * a backslash, printable ASCII stays as it is, and every other byte becomes a three-digit octal
 * escape.
 */
#include "config/generator/writers.hpp"

namespace orlavo::config::generator {

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            // Three octal digits always end the escape, whatever character follows.
            out += '\\';
            // A newline, byte 10, becomes \012.
            out += static_cast<char>('0' + ((byte >> 6) & 7));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
    }
    out += '"';
    return out;
}

}  // namespace orlavo::config::generator
