/*
 * Implements each percent-encode set as a shared rule, bytes outside 0x20..0x7E, plus a list of
 * extra ASCII characters for that set. Encoding and decoding then work byte by byte on top of that
 * test.
 */
#include "util/percent_encoding.hpp"

#include <optional>

namespace orlavo::util {

namespace {

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return std::nullopt;
}

bool in_set(unsigned char byte, std::string_view extra) {
    // 0x7F is above 0x7E, so it is in every set.
    return byte < 0x20 || byte > 0x7E || extra.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    switch (set) {
        case EncodeSet::c0_control: return in_set(byte, "");
        case EncodeSet::fragment: return in_set(byte, " \"<>`");
        case EncodeSet::query: return in_set(byte, " \"#<>");
        case EncodeSet::special_query: return in_set(byte, " \"#<>'");
        case EncodeSet::path: return in_set(byte, " \"#<>?^`{}");
        case EncodeSet::userinfo: return in_set(byte, " \"#<>?^`{}/:;=@[\\]|");
    }
    // Reached only for a value outside the enum, and such a byte is then encoded.
    return true;
}

void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set) {
    if (!in_encode_set(byte, set)) {
        out += static_cast<char>(byte);
        return;
    }
    constexpr std::string_view digits = "0123456789ABCDEF";
    out += '%';
    // Writes the high nibble, then the low nibble, e.g. byte 0xE9 gives "%E9".
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) append_percent_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Requires two characters after '%': "%41" becomes "A", while a trailing "%4" or "%zz" is
        // copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                // Either case of hexadecimal digit is accepted, and any byte value results,
                // including "%00" giving a NUL byte.
                out += static_cast<char>((*high << 4) | *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace orlavo::util
