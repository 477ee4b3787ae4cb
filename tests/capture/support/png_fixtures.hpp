#pragma once
// PNG files made to measure for the capture tests.

#include <cstdint>
#include <string>
#include <vector>

namespace orlavo::testing {

using Bytes = std::vector<std::uint8_t>;

// A real PNG of one colour.
Bytes solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t rgba = 0x336699ff);

// The PNG with a private ancillary chunk inserted after its header, so that the file is exactly
// `total_size` bytes; decoders skip the chunk.
Bytes padded_png(Bytes png, std::size_t total_size);

// A PNG signature and header claiming width x height, with one empty data chunk: a decoder learns the size
// and then fails, so the claim costs no memory to make.
Bytes header_only_png(std::uint32_t width, std::uint32_t height);

// The chunk types of a PNG, in order.
std::vector<std::string> chunk_types(const Bytes& png);

}  // namespace orlavo::testing
