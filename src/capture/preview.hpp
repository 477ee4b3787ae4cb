#pragma once
// Taking the main webview's picture on the event loop and fitting it into 1440 x 900.

#include <cstdint>
#include <memory>
#include <optional>

#include "capture/result_holder.hpp"
#include "framework/window.hpp"

namespace orlavo::capture {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size a picture is scaled to, or none when it already fits 1440 x 900. The scale is the smaller of
// 1440 / width and 900 / height; each side is rounded to the nearest pixel (halves away from zero) and
// raised to at least 1.
std::optional<PixelSize> fitted_size(PixelSize picture);

// Decodes the captured PNG and, when it does not fit, scales and re-encodes it; a picture that fits comes
// back byte for byte. Decoding and encoding failures are errors.
CaptureResult fit_preview(CaptureResult captured);

// On the event-loop thread: starts the webview's picture; its completion goes through encode_preview. A
// capture that cannot start is delivered as its error.
void start_preview_capture(const std::shared_ptr<ResultHolder>& holder, const framework::Window& webview);

// The capture's completion, on the event-loop thread: fits the picture and delivers it.
void encode_preview(const std::shared_ptr<ResultHolder>& holder, CaptureResult captured);

}  // namespace orlavo::capture
