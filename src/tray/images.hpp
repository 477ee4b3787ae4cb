#pragma once
// The tray's two 32 × 32 RGBA pictures, drawn once in code: a dark rounded square with a wave from orange
// through pink to violet and a short violet bar; the meeting picture adds a red dot in a light ring.

#include "framework/types.hpp"

namespace orlavo::tray {

inline constexpr std::uint32_t kImageSize = 32;

const framework::Image& idle_image();
const framework::Image& meeting_image();

}  // namespace orlavo::tray
