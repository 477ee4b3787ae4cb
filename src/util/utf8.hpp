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

// The bytes without the start of a character at their very end that a cut after a byte count has left
// incomplete: a lead byte followed by fewer (well-formed) continuation bytes than it announces. Anything
// else, malformed bytes included, is kept.
std::string_view without_cut_character(std::string_view bytes);

}  // namespace orlavo::util
