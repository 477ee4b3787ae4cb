#pragma once
// What a page may send through the bridge. Copies and walks of a JSON value recurse once per level of
// nesting, so a page that sends arguments nested a million levels deep would overflow the stack of whoever
// touched them first; a message is therefore measured on its raw text, without recursion, before any parser
// or copy reads it. Answers to pages are not bounded here: a screenshot goes that way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::framework::page {

inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;
// Levels of arrays and objects in a call's arguments: {} is one level, {"a": [1]} two.
inline constexpr std::size_t kMaxArgumentDepth = 256;

// True when the JSON text nests arrays and objects more than `limit` levels deep. Brackets inside strings
// do not count; malformed text is measured all the same (the parser refuses it later).
bool nested_deeper_than(std::string_view text, std::size_t limit);

// Why a command message (the envelope {"cmd", "ok", "err", "args"} around the arguments) is beyond what a
// page may send, as the detail of an invalid-argument error; none when it is within the bounds.
std::optional<std::string> message_limit_exceeded(std::string_view text);

}  // namespace orlavo::framework::page
