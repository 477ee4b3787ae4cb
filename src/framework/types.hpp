#pragma once
// Small value types shared by the framework's windows, monitors, trays and backends.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlavo::framework {

using Json = nlohmann::json;
// For answers whose members must reach the page in a fixed order rather than sorted.
using OrderedJson = nlohmann::ordered_json;

// Framework operations fail with a plain text that callers may pass on to a page.
template <class T>
using Result = std::expected<T, std::string>;

// Receives a picture of a webview once: the PNG bytes, or why there is none.
using SnapshotDone = std::function<void(Result<std::vector<std::uint8_t>>)>;

// The custom scheme and host under which the embedded pages are served: "orlavo://localhost/index.html".
inline constexpr std::string_view kAppScheme = "orlavo";
inline constexpr std::string_view kAppHost = "localhost";

// "orlavo://localhost/" followed by path (a leading "/" in path is not doubled).
std::string app_page_url(std::string_view path);

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A position or size given in either unit; physical values are logical values times the scale factor.
using Position = std::variant<LogicalPosition, PhysicalPosition>;
using Size = std::variant<LogicalSize, PhysicalSize>;

PhysicalPosition to_physical(const Position& position, double scale_factor);
PhysicalSize to_physical(const Size& size, double scale_factor);

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    bool operator==(const Rgba&) const = default;
};

// Straight (not premultiplied) RGBA pixels, row by row from the top.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    bool operator==(const Image&) const = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalPosition work_area_position;  // the screen without panels and task bars
    PhysicalSize work_area_size;
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

// The work area in logical pixels: position and size divided by the monitor's scale factor.
struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const LogicalRect&) const = default;
};
LogicalRect logical_work_area(const Monitor& monitor);

}  // namespace orlavo::framework
