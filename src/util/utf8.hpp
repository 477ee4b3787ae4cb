#pragma once
// Strict UTF-8: validation and the decoder's replacement of malformed sequences.

#include <string>
#include <string_view>

namespace orlavo::util {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF),
// nothing above U+10FFFF, no truncated or stray continuation bytes.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every malformed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the WHATWG decoder's rule). Valid input comes back unchanged.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace orlavo::util
