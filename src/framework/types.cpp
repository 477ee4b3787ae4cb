/*
 * Builds embedded page URLs and converts positions and sizes from logical to physical pixels,
 * rounding to the nearest integer and clamping to the target type's range.
 */
#include "framework/types.hpp"

#include <cmath>
#include <limits>

namespace orlavo::framework {

std::string app_page_url(std::string_view path) {
    // Drops one leading slash, so "/index.html" and "index.html" give the same URL.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string url;
    // The 4 covers "://" and the "/" after the host.
    url.reserve(kAppScheme.size() + kAppHost.size() + path.size() + 4);
    url.append(kAppScheme).append("://").append(kAppHost).append("/").append(path);
    return url;
}

namespace {

template <class T>
T rounded(double value) {
    double r = std::round(value);
    // The negated test also sends NaN, which compares false with everything, to the minimum; for
    // uint32_t, -3.6 rounds to -4 and becomes 0.
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()))) return std::numeric_limits<T>::min();
    if (r > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

}  // namespace

PhysicalPosition to_physical(const Position& position, double scale_factor) {
    if (const auto* physical = std::get_if<PhysicalPosition>(&position)) return *physical;
    const auto& logical = std::get<LogicalPosition>(position);
    return {rounded<std::int32_t>(logical.x * scale_factor), rounded<std::int32_t>(logical.y * scale_factor)};
}

PhysicalSize to_physical(const Size& size, double scale_factor) {
    if (const auto* physical = std::get_if<PhysicalSize>(&size)) return *physical;
    const auto& logical = std::get<LogicalSize>(size);
    return {rounded<std::uint32_t>(logical.width * scale_factor), rounded<std::uint32_t>(logical.height * scale_factor)};
}

LogicalRect logical_work_area(const Monitor& monitor) {
    // A zero or negative scale factor is taken as 1, so the division never divides by zero or
    // flips the sign.
    double s = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    return {monitor.work_area_position.x / s, monitor.work_area_position.y / s,
            monitor.work_area_size.width / s, monitor.work_area_size.height / s};
}

}  // namespace orlavo::framework
