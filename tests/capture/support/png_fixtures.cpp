/*
 * Builds PNG byte strings by hand for the capture tests. chunk() frames a type and its data with a
 * big-endian length and a CRC over the type plus the data. solid_png goes through the real
 * encoder, and padded_png splices a private chunk in right after the header to reach an exact file
 * size. header_only_png writes a header whose size claim has no pixel data behind it, and
 * chunk_types walks that framing back out.
 */
#include "capture/support/png_fixtures.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include "capture/png_image.hpp"

namespace orlavo::testing {

namespace {

// Writes the most significant byte first, the order PNG uses for lengths and CRCs.
void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_u32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kHeaderEnd = 8 + 12 + 13;  // the signature and the IHDR chunk

}  // namespace

Bytes solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
    capture::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // rgba is read from its high byte down: 0x10e080ff gives 0x10, 0xe0, 0x80, 0xff for the
        // four channels.
        for (int c = 0; c < 4; ++c) image.pixels[i + c] = static_cast<std::uint8_t>(rgba >> (24 - 8 * c));
    }
    auto png = capture::encode_png(image);
    EXPECT_TRUE(png.has_value()) << (png ? "" : png.error());
    // A failed encode fails the test and yields no bytes.
    return png ? *png : Bytes{};
}

Bytes padded_png(Bytes png, std::size_t total_size) {
    EXPECT_GE(total_size, png.size() + 12);
    // 12 is the length, type and CRC framing, so total_size = png.size() + 64 gives 52 padding
    // bytes.
    Bytes padding(total_size - png.size() - 12, 0x5a);
    Bytes extra = chunk("prVt", padding);
    // Inserting at kHeaderEnd keeps the header chunk first.
    png.insert(png.begin() + kHeaderEnd, extra.begin(), extra.end());
    return png;
}

Bytes header_only_png(std::uint32_t width, std::uint32_t height) {
    Bytes out(std::begin(kSignature), std::end(kSignature));
    Bytes header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, not interlaced
    for (const Bytes& part : {chunk("IHDR", header), chunk("IDAT", {}), chunk("IEND", {})}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<std::string> chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    // Stops once fewer than 12 bytes remain, so a trailing fragment shorter than one chunk's
    // framing is not listed.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                               (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + static_cast<std::size_t>(length);
    }
    return types;
}

}  // namespace orlavo::testing
