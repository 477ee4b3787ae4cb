#pragma once
// "overlay-window.json": the overlay's last rect, {"x","y","w","h"} in logical pixels, in the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <expected>

#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_resize {

inline constexpr std::string_view kSavedGeometryFile = "overlay-window.json";

// The rect a saved text holds: the whole text is a JSON object with exactly one number member each of
// "x", "y", "w" and "h" (other members ignored), or an array of exactly four numbers in that order.
// Anything else (a repeated or missing member, another type, bad JSON, a number too large for a 64-bit
// float, a byte-order mark) holds none. The numbers are finite but not checked further here: a reader
// decides what it can use (a zero or negative size, a place on no monitor).
std::optional<Rect> parse_saved_geometry(std::string_view text);
// The saved rect in the data folder; none when the file is missing, unreadable, a symbolic link, not a
// regular file, larger than 64 KiB or not usable.
std::optional<Rect> read_saved_geometry(const std::filesystem::path& data_dir);
// The compact text {"x":..,"y":..,"w":..,"h":..} in that order, each number reading back as the same value
// (a non-finite one is written as null, which no reader takes).
std::string format_saved_geometry(const Rect& rect);
// Replaces the file whole (through the atomic writer).
std::expected<void, std::error_code> write_saved_geometry(const std::filesystem::path& data_dir, const Rect& rect);

}  // namespace orlavo::overlay_resize
