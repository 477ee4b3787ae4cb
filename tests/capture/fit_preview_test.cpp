// Fitting the captured picture into 1440 x 900: the sizes, the untouched bytes of a picture that fits, the
// filter, and the pictures that must end as no image.

#include <gtest/gtest.h>

#include "capture/png_image.hpp"
#include "capture/preview.hpp"
#include "capture/support/png_fixtures.hpp"

namespace orlavo::capture {
namespace {

using testing::Bytes;

TEST(FittedSize, ScalesByTheTighterLimitAndRoundsToWholePixels) {
    struct Case {
        PixelSize picture;
        std::optional<PixelSize> fitted;
    };
    const Case cases[] = {
        {{1200, 800}, std::nullopt},   {{1440, 900}, std::nullopt}, {{1, 1}, std::nullopt},
        {{2880, 1800}, {{1440, 900}}}, {{1600, 1200}, {{1200, 900}}}, {{1000, 1000}, {{900, 900}}},
        {{3000, 500}, {{1440, 240}}},  {{10000, 2}, {{1440, 1}}},    {{2, 10000}, {{1, 900}}},
        {{1441, 900}, {{1440, 899}}},  // 900 * 1440 / 1441 = 899.375
        {{2400, 5}, {{1440, 3}}},      // 5 * 0.6 = 3: no drift from the division
        {{2880, 5}, {{1440, 3}}},      // 2.5 rounds away from zero
    };
    for (const auto& [picture, fitted] : cases) {
        EXPECT_EQ(fitted_size(picture), fitted) << picture.width << " x " << picture.height;
    }
}

TEST(FitPreview, AFittingPictureComesBackByteForByte) {
    // The private chunk would not survive a decode and re-encode.
    for (auto [width, height] : {std::pair{1200u, 800u}, {1440u, 900u}, {1u, 1u}}) {
        Bytes plain = testing::solid_png(width, height);
        Bytes captured = testing::padded_png(plain, plain.size() + 64);
        auto fitted = fit_preview(captured);
        ASSERT_TRUE(fitted.has_value()) << fitted.error();
        EXPECT_EQ(*fitted, captured) << width << " x " << height;
    }
}

TEST(FitPreview, ALargerPictureIsReencodedAtTheFittedSize) {
    auto fitted = fit_preview(testing::solid_png(3000, 500, 0x10e080ff));
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    auto image = decode_png(*fitted);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 1440u);
    EXPECT_EQ(image->height, 240u);
    // A uniform picture stays uniform: the filter's weights add up to one everywhere, edges included.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        ASSERT_EQ(Bytes(image->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                        image->pixels.begin() + static_cast<std::ptrdiff_t>(i + 4)),
                  (Bytes{0x10, 0xe0, 0x80, 0xff}))
            << "pixel " << i / 4;
    }
}

TEST(ResizeLinear, EverySourcePixelCountsWhenShrinking) {
    // Black and white stripes, one pixel each: a nearest-pixel or two-tap filter would give black or white.
    RgbaImage stripes{.width = 8, .height = 1, .pixels = {}};
    for (int x = 0; x < 8; ++x) {
        std::uint8_t v = x % 2 == 0 ? 0 : 255;
        stripes.pixels.insert(stripes.pixels.end(), {v, v, v, 255});
    }
    RgbaImage shrunk = resize_linear(stripes, 2, 1);
    for (int x = 0; x < 2; ++x) {
        EXPECT_NEAR(shrunk.pixels[static_cast<std::size_t>(x) * 4], 128, 20) << "pixel " << x;
        EXPECT_EQ(shrunk.pixels[static_cast<std::size_t>(x) * 4 + 3], 255);
    }
}

TEST(FitPreview, PicturesThatCannotBeReadAreErrors) {
    const std::pair<const char*, Bytes> cases[] = {
        {"no bytes", {}},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"cut short", [] {
             Bytes png = testing::solid_png(64, 64);
             png.resize(png.size() - 20);
             return png;
         }()},
        {"fitting but broken data", testing::header_only_png(100, 100)},
        // Decoding would need 1.6 GB: refused from the header alone.
        {"20000 x 20000", testing::header_only_png(20000, 20000)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(fit_preview(bytes).has_value()) << name;
    }
    EXPECT_EQ(fit_preview(std::unexpected(std::string("the engine failed"))),
              CaptureResult(std::unexpected(std::string("the engine failed"))));
}

TEST(DecodePng, RefusesMorePixelsThanTheBoundBeforeDecoding) {
    auto refused = decode_png(testing::header_only_png(7681, 4320));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "the picture has too many pixels to decode");
}

}  // namespace
}  // namespace orlavo::capture
