#pragma once
// The screenshot's limits and the texts the page sees, each as a Spanish and English pair.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlavo::capture {

inline constexpr std::uint32_t kLargestWidth = 1440;
inline constexpr std::uint32_t kLargestHeight = 900;
inline constexpr std::size_t kLargestPng = 5'242'880;  // 5 MiB of PNG bytes; one more is refused
inline constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

struct Text {
    std::string_view spanish;
    std::string_view english;
    std::string_view in(bool english_ui) const { return english_ui ? english : spanish; }
};

inline constexpr Text kNoImage{"No se pudo capturar la pantalla.", "Could not capture the screen."};
inline constexpr Text kTooLarge{"La captura supera los 5 MB.", "The screenshot exceeds 5 MB."};
inline constexpr Text kNoMainWindow{"Origen no autorizado.", "Unauthorized origin."};

}  // namespace orlavo::capture
