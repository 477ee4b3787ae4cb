/*
 * Turns the main webview's snapshot into a preview that fits the largest width and height.
 * start_preview_capture asks the window for a snapshot, and its completion runs encode_preview.
 * encode_preview passes the bytes through fit_preview and hands the outcome to deliver_result.
 * fit_preview decodes the picture, asks fitted_size for a target, and re-encodes only when a
 * target comes back.
 */
#include "capture/preview.hpp"

#include <algorithm>
#include <cmath>

#include "capture/png_image.hpp"
#include "capture/texts.hpp"

namespace orlavo::capture {

std::optional<PixelSize> fitted_size(PixelSize picture) {
    if (picture.width == 0 || picture.height == 0) return std::nullopt;
    // Capping the scale at 1.0 keeps small pictures from being enlarged; 2880 x 1800 gives
    // min(0.5, 0.5, 1) = 0.5, so 1440 x 900.
    const double scale = std::min({static_cast<double>(kLargestWidth) / picture.width,
                                   static_cast<double>(kLargestHeight) / picture.height, 1.0});
    if (scale >= 1.0) return std::nullopt;
    auto side = [scale](std::uint32_t length) {
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * scale)));
    };
    return PixelSize{side(picture.width), side(picture.height)};
}

CaptureResult fit_preview(CaptureResult captured) {
    if (!captured) return captured;
    auto image = decode_png(*captured);
    if (!image) return std::unexpected(image.error());
    auto fitted = fitted_size({image->width, image->height});
    // With no target the picture already fits, so the captured bytes are returned untouched.
    if (!fitted) return captured;
    return encode_png(resize_linear(*image, fitted->width, fitted->height));
}

void start_preview_capture(const std::shared_ptr<ResultHolder>& holder, const framework::Window& webview) {
    auto started = webview.snapshot([holder](CaptureResult captured) { encode_preview(holder, std::move(captured)); });
    if (!started) deliver_result(*holder, std::unexpected(started.error()));
}

void encode_preview(const std::shared_ptr<ResultHolder>& holder, CaptureResult captured) {
    deliver_result(*holder, fit_preview(std::move(captured)));
}

}  // namespace orlavo::capture
