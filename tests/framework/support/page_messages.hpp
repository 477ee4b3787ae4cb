#pragma once
// Texts as a page posts them to native code, for the tests of what the bridge accepts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orlavo::framework::testing {

// `depth` arrays, each inside the next: "[[[]]]" for 3.
std::string nested_arrays(std::size_t depth);

// The command message that the page-side object hands its transport, around the arguments' JSON text.
std::string command_message(std::string_view command, std::uint64_t ok, std::uint64_t err, std::string_view args);

}  // namespace orlavo::framework::testing
