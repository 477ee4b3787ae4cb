// The overlay's saved rect ("overlay-window.json"). A rect that reads is finite and writes back to a text
// that reads as the same rect.

#include <cmath>

#include "fuzz_check.hpp"
#include "overlay_resize/saved_geometry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto rect = orlavo::overlay_resize::parse_saved_geometry(orlavo::fuzz::bytes_text(data, size));
    if (!rect) return 0;
    ORLAVO_FUZZ_REQUIRE(std::isfinite(rect->x) && std::isfinite(rect->y));
    ORLAVO_FUZZ_REQUIRE(std::isfinite(rect->w) && std::isfinite(rect->h));
    const auto again = orlavo::overlay_resize::parse_saved_geometry(orlavo::overlay_resize::format_saved_geometry(*rect));
    ORLAVO_FUZZ_REQUIRE(again.has_value() && *again == *rect);
    return 0;
}
