/*
 * Draws the two tray icons in software, each once on first use and kept in a function-local
 * static. Every pixel is sampled at its centre against shapes given as signed distances: a rounded
 * square, a sine wave with a colour gradient, a bar and, when in a meeting, a ring around a red
 * dot. Each distance becomes a coverage that is painted over the earlier layers in order, and the
 * result is unpremultiplied RGBA bytes.
 */
#include "tray/images.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orlavo::tray {

namespace {

struct Colour {
    double r, g, b;
};

// Channels are kept as 0..255 doubles, so a painted colour rounds straight to a byte.
constexpr Colour kBackground{0x21, 0x1F, 0x1D};
constexpr Colour kOrange{0xF5, 0x9E, 0x42};
constexpr Colour kPink{0xEC, 0x48, 0x99};
constexpr Colour kViolet{0x8B, 0x5C, 0xF6};
constexpr Colour kRed{0xE8, 0x62, 0x5C};
constexpr Colour kRing{0xF4, 0xF1, 0xEE};

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of a pixel by a shape whose signed distance at the pixel's centre is `distance` (negative inside).
double coverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

double rounded_square_distance(double x, double y) {
    constexpr double half = kImageSize / 2.0;
    constexpr double radius = 7;
    // qx and qy measure how far the point lies beyond the square shrunk by radius; outside both,
    // hypot gives the distance to the corner circle, and subtracting radius yields the rounded
    // edge.
    double qx = std::abs(x - half) - (half - radius);
    double qy = std::abs(y - half) - (half - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

constexpr double kWaveStart = 6;
constexpr double kWaveEnd = 26;

// One full sine period over x 6..26 around y 15 with amplitude 5: at x 11 the phase is a quarter
// turn, so the wave is at y 20.
double wave_y(double x) { return 15 + 5 * std::sin((x - kWaveStart) / (kWaveEnd - kWaveStart) * 2 * std::numbers::pi); }

// Distance to the wave's centre line, sampled along it.
double wave_distance(double x, double y) {
    double best = 1e9;
    // Steps of 0.25 give 81 points; the nearest one, minus the 1.4 half-width, approximates a
    // stroke about 2.8 wide.
    for (double t = kWaveStart; t <= kWaveEnd; t += 0.25) best = std::min(best, std::hypot(x - t, y - wave_y(t)));
    return best - 1.4;
}

Colour wave_colour(double x) {
    double t = std::clamp((x - kWaveStart) / (kWaveEnd - kWaveStart), 0.0, 1.0);
    // Orange to pink over the first half, pink to violet over the second; x 16 gives t 0.5, pure
    // pink.
    return t < 0.5 ? mix(kOrange, kPink, t * 2) : mix(kPink, kViolet, (t - 0.5) * 2);
}

double bar_distance(double x, double y) {
    // A 6 by 2 box centred at (23, 24.5), with sharp corners.
    double qx = std::abs(x - 23) - 3;
    double qy = std::abs(y - 24.5) - 1;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

struct Pixel {
    Colour colour{0, 0, 0};
    double alpha = 0;
    // Paints `colour` over this pixel with the given coverage.
    void over(const Colour& c, double a) {
        // Skipping zero coverage also avoids dividing by a zero out while the pixel is still
        // empty.
        if (a <= 0) return;
        // Source-over: coverage 0.5 over an opaque pixel gives out 1, over an empty one 0.5.
        double out = a + alpha * (1 - a);
        colour = {(c.r * a + colour.r * alpha * (1 - a)) / out, (c.g * a + colour.g * alpha * (1 - a)) / out,
                  (c.b * a + colour.b * alpha * (1 - a)) / out};
        alpha = out;
    }
};

framework::Image draw(bool in_meeting) {
    // Four bytes per pixel, rows from top to bottom.
    framework::Image image{kImageSize, kImageSize, std::vector<std::uint8_t>(kImageSize * kImageSize * 4)};
    for (std::uint32_t row = 0; row < kImageSize; ++row) {
        for (std::uint32_t column = 0; column < kImageSize; ++column) {
            double x = column + 0.5;
            double y = row + 0.5;
            Pixel pixel;
            pixel.over(kBackground, coverage(rounded_square_distance(x, y)));
            pixel.over(wave_colour(x), coverage(wave_distance(x, y)));
            pixel.over(kViolet, coverage(bar_distance(x, y)));
            if (in_meeting) {
                double centre = std::hypot(x - 25, y - 7);
                pixel.over(kRing, coverage(centre - 6.5));
                pixel.over(kRed, coverage(centre - 4.5));
            }
            auto* out = &image.rgba[(std::size_t{row} * kImageSize + column) * 4];
            out[0] = static_cast<std::uint8_t>(std::lround(pixel.colour.r));
            out[1] = static_cast<std::uint8_t>(std::lround(pixel.colour.g));
            out[2] = static_cast<std::uint8_t>(std::lround(pixel.colour.b));
            // Alpha alone is scaled from 0..1 to a byte; the colour channels are already in byte
            // range.
            out[3] = static_cast<std::uint8_t>(std::lround(pixel.alpha * 255));
        }
    }
    return image;
}

}  // namespace

const framework::Image& idle_image() {
    // A function-local static is initialised once, even when the first calls come from several
    // threads at once.
    static const framework::Image image = draw(false);
    return image;
}

const framework::Image& meeting_image() {
    static const framework::Image image = draw(true);
    return image;
}

}  // namespace orlavo::tray
