/*
 * Wraps libpng's simplified API to decode PNG bytes into 8-bit RGBA and to encode RGBA again. It
 * also resizes RGBA pictures with a separable triangle filter: per-axis taps are computed once,
 * each source row is filtered to the new width into a float buffer, and the columns of that buffer
 * are then filtered into the byte output.
 */
#include "capture/png_image.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orlavo::capture {

namespace {

// On failure libpng leaves a text in image.message; when that text is empty, the caller's fallback
// is used.
std::string libpng_error(const png_image& image, const char* fallback) {
    return image.message[0] != '\0' ? std::string(image.message) : std::string(fallback);
}

// Which source pixels make one output pixel along one axis, with their weights (summing to 1).
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// The filter widens to the ratio when shrinking and stays one pixel wide when enlarging. Example:
// source 4, target 2 gives ratio 2 and radius 2. Output 0 is centred at 1.0 and spans -1..3,
// clipped to 0..3. Pixel centres 0.5, 1.5, 2.5 and 3.5 weigh 0.75, 0.75, 0.25 and 0, which
// normalise to about 0.43, 0.43, 0.14 and 0.
std::vector<Taps> triangle_taps(std::uint32_t source, std::uint32_t target) {
    const double ratio = static_cast<double>(source) / target;  // source pixels per output pixel
    const double radius = std::max(1.0, ratio);
    std::vector<Taps> all(target);
    for (std::uint32_t i = 0; i < target; ++i) {
        const double center = (i + 0.5) * ratio;
        const auto low = static_cast<std::int64_t>(std::floor(center - radius));
        const auto high = static_cast<std::int64_t>(std::ceil(center + radius));
        const std::int64_t first = std::max<std::int64_t>(low, 0);
        const std::int64_t last = std::min<std::int64_t>(high, static_cast<std::int64_t>(source) - 1);
        Taps& taps = all[i];
        taps.first = static_cast<std::uint32_t>(first);
        double total = 0;
        for (std::int64_t j = first; j <= last; ++j) {
            const double weight = std::max(0.0, 1.0 - std::abs(static_cast<double>(j) + 0.5 - center) / radius);
            taps.weights.push_back(static_cast<float>(weight));
            total += weight;
        }
        if (total <= 0) {  // cannot happen for a centre inside the source; keep the nearest pixel then
            taps.first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(center), 0,
                                                                              static_cast<std::int64_t>(source) - 1));
            taps.weights.assign(1, 1.0f);
            continue;
        }
        // With weights summing to 1, flat areas keep their value, and edges where taps were
        // clipped do not darken.
        for (float& weight : taps.weights) weight = static_cast<float>(weight / total);
    }
    return all;
}

}  // namespace

framework::Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An empty buffer is refused without asking libpng.
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        auto error = libpng_error(image, "not a PNG");
        png_image_free(&image);
        return std::unexpected(error);
    }
    // The product is taken in 64 bits and checked before the pixel buffer is allocated.
    if (static_cast<std::uint64_t>(image.width) * image.height > kLargestDecodedPixels) {
        png_image_free(&image);
        return std::unexpected(std::string("the picture has too many pixels to decode"));
    }
    // Requesting RGBA makes libpng convert grey, palette and 16-bit sources to four 8-bit
    // channels.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        auto error = libpng_error(image, "the PNG cannot be decoded");
        png_image_free(&image);
        return std::unexpected(error);
    }
    return out;
}

framework::Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    header.format = PNG_FORMAT_RGBA;
    // The buffer must be exactly width×height×4 bytes; an empty picture is refused as well.
    if (image.pixels.size() != PNG_IMAGE_SIZE(header) || image.pixels.empty()) {
        return std::unexpected(std::string("the pixels do not match the picture's size"));
    }
    // Room for the worst case (no compression at all), so one pass encodes.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(header);
    std::vector<std::uint8_t> bytes(size);
    // size goes in as the buffer's capacity and comes back as the number of bytes written.
    if (!png_image_write_to_memory(&header, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        auto error = libpng_error(header, "the PNG cannot be encoded");
        png_image_free(&header);
        return std::unexpected(error);
    }
    bytes.resize(size);
    return bytes;
}

RgbaImage resize_linear(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    const auto across = triangle_taps(image.width, width);
    const auto down = triangle_taps(image.height, height);

    // Rows first: every source row shrinks to the new width, as floats.
    std::vector<float> rows(static_cast<std::size_t>(image.height) * width * 4);
    // rows keeps the source height but has the new width, so the vertical pass reads it at a
    // stride of width×4.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
        float* target = rows.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            const Taps& taps = across[x];
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const std::uint8_t* pixel = source + (static_cast<std::size_t>(taps.first) + k) * 4;
                // Alpha is weighted like the colours, and colours are not premultiplied by alpha.
                for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * static_cast<float>(pixel[c]);
            }
            std::copy(sum, sum + 4, target + static_cast<std::size_t>(x) * 4);
        }
    }

    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Taps& taps = down[y];
        std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 4; ++i) {
            float sum = 0;
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                sum += taps.weights[k] * rows[(static_cast<std::size_t>(taps.first) + k) * width * 4 + i];
            }
            // Rounds to the nearest value and clamps, since float sums can land slightly outside
            // 0..255.
            target[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0l, 255l));
        }
    }
    return out;
}

}  // namespace orlavo::capture
