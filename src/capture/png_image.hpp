#pragma once
// PNG in and out of 8-bit RGBA pixels (straight alpha), and the linear resize between them.

#include <cstdint>
#include <span>
#include <vector>

#include "framework/types.hpp"

namespace orlavo::capture {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel, no padding
};

// The most pixels a picture may have to be decoded (an 8K screen): a larger one is refused before any
// pixel memory is taken, so a hostile or broken picture cannot exhaust memory.
inline constexpr std::uint64_t kLargestDecodedPixels = 7680ull * 4320ull;

// Any PNG (palette, grey, 16-bit, interlaced) as RGBA; the error is libpng's text or the size refusal.
framework::Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

framework::Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Resamples to exactly width x height (each at least 1) with a triangle filter whose support widens with
// the reduction, so every source pixel counts when shrinking.
RgbaImage resize_linear(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace orlavo::capture
