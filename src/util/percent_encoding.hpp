#pragma once
// The URL standard's percent-encode sets, percent-encoding and percent-decoding, byte by byte.
// Every byte of a non-ASCII character is outside 0x20..0x7E and so is in every set.

#include <string>
#include <string_view>

namespace orlavo::util {

enum class EncodeSet {
    c0_control,     // bytes below 0x20 and above 0x7E
    fragment,       // c0_control + space " < > `
    query,          // c0_control + space " # < >
    special_query,  // query + '
    path,           // query + ? ^ ` { }
    userinfo,       // path + / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends the byte, or "%XX" (upper-case hexadecimal) when it is in the set.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);
std::string percent_encode(std::string_view bytes, EncodeSet set);

// Replaces every "%XX" with two hexadecimal digits by its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace orlavo::util
