#include "overlay_resize/saved_geometry.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "util/json.hpp"

#include "main/write_file_atomically.hpp"
#include "platform/read_small_file.hpp"

namespace orlavo::overlay_resize {

namespace {

// The file holds about 80 bytes; anything far larger is not ours and is not read.
constexpr std::size_t kMaxSavedGeometryBytes = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 4> kMembers = {"x", "y", "w", "h"};

// Reads the text as events rather than into a value, because a value would keep only the last of two
// members with one name, and a repeated "x" must make the text unusable. Stops at the first sign that the
// text is unusable.
class SavedGeometryReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<Rect> rect() const {
        const bool complete = top_ == Top::object ? seen_ == std::array{true, true, true, true} : count_ == 4;
        if (top_ == Top::neither || !complete) return std::nullopt;
        for (double value : values_) {
            if (!std::isfinite(value)) return std::nullopt;
        }
        return Rect{values_[0], values_[1], values_[2], values_[3]};
    }

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool string(string_t&) override { return other_value(); }
    bool binary(binary_t&) override { return other_value(); }
    bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t&) override { return number(value); }

    bool start_object(std::size_t) override { return open(Top::object); }
    bool start_array(std::size_t) override { return open(Top::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        member_.reset();
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (name == kMembers[i]) member_ = i;
        }
        return !(member_ && seen_[*member_]);
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Top : std::uint8_t { neither, object, array };

    // A value directly inside the outer object or array that is not a number: fine only as the value of a
    // member that is not one of the four.
    bool other_value() { return depth_ != 0 && (depth_ > 1 || (top_ == Top::object && !member_)); }

    bool number(double value) {
        if (depth_ == 0) return false;
        if (depth_ > 1) return true;
        if (top_ == Top::array) {
            if (count_ == values_.size()) return false;
            values_[count_++] = value;
            return true;
        }
        if (member_) {
            values_[*member_] = value;
            seen_[*member_] = true;
        }
        return true;
    }

    bool open(Top kind) {
        if (depth_ == 0) {
            top_ = kind;
        } else if (!other_value()) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    Top top_ = Top::neither;
    std::size_t depth_ = 0;
    std::optional<std::size_t> member_;  // which of the four the outer object's current member is
    std::array<bool, 4> seen_{};
    std::array<double, 4> values_{};
    std::size_t count_ = 0;  // numbers in the outer array
};

}  // namespace

std::optional<Rect> parse_saved_geometry(std::string_view text) {
    // The parser would skip a byte-order mark; the file holds JSON text and nothing else.
    if (text.starts_with(kByteOrderMark)) return std::nullopt;
    SavedGeometryReader reader;
    if (!nlohmann::json::sax_parse(text, &reader)) return std::nullopt;
    return reader.rect();
}

std::optional<Rect> read_saved_geometry(const std::filesystem::path& data_dir) {
    auto text = platform::read_small_regular_file(data_dir / kSavedGeometryFile, kMaxSavedGeometryBytes);
    if (!text) return std::nullopt;
    return parse_saved_geometry(*text);
}

std::string format_saved_geometry(const Rect& rect) {
    const nlohmann::ordered_json saved = {{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
    return saved.dump();
}

std::expected<void, std::error_code> write_saved_geometry(const std::filesystem::path& data_dir, const Rect& rect) {
    return main::write_file_atomically(data_dir / kSavedGeometryFile, format_saved_geometry(rect));
}

}  // namespace orlavo::overlay_resize
