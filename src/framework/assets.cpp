/*
 * Finds an embedded asset by its exact path in one of the context's two tables and returns its
 * Brotli-compressed bytes decompressed into a string. load_asset searches context.assets and
 * load_icon_image searches context.icon_images, both through load_from. An unknown path, a decoder
 * that cannot be created, or damaged data each give nullopt.
 */
#include <algorithm>
#include <array>

#include <brotli/decode.h>

#include "framework/context.hpp"

namespace orlavo::framework {

namespace {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) {
        return std::nullopt;
    }
    std::string out;
    std::array<std::uint8_t, 16384> chunk{};
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each pass refills the 16 KiB buffer and appends only what was written, chunk.size() minus
    // available_out; for a 40000-byte result that is 16384, 16384, then 7232. Truncated input ends
    // the loop with a needs-more-input result, which the check below rejects.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Anything but a complete stream that used up all its input is damaged data.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> load_from(std::span<const EmbeddedAsset> table, std::string_view path) {
    // A linear search comparing whole paths; when two entries share a path, the first wins.
    const auto asset = std::ranges::find(table, path, &EmbeddedAsset::path);
    if (asset == table.end()) {
        return std::nullopt;
    }
    return brotli_decompress(asset->brotli);
}

}  // namespace

std::optional<std::string> load_asset(const Context& context, std::string_view path) {
    return load_from(context.assets, path);
}

std::optional<std::string> load_icon_image(const Context& context, std::string_view path) {
    return load_from(context.icon_images, path);
}

}  // namespace orlavo::framework
