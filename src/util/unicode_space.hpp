#pragma once
// Trimming Unicode's White_Space characters (not only ASCII blanks) from UTF-8 text.

#include <string_view>

namespace orlavo::util {

// Without the White_Space characters at its end. In valid UTF-8 a text that ends with one of their sequences
// ends with that character: a lead byte is never a continuation byte.
std::string_view trim_unicode_space_end(std::string_view text);
// Without the White_Space characters at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace orlavo::util
