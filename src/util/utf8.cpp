/*
 * Strict UTF-8 checking built on one decoding step, sequence_length, which gives the length of the
 * well-formed sequence at a position, or 0 and, through `consumed`, the size of the ill-formed
 * part to skip. is_valid_utf8 walks the bytes with it and stops at the first failure.
 * replace_invalid_utf8 copies good sequences and writes one U+FFFD per failure.
 * without_cut_character runs it on the last lead byte only.
 */
#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace orlavo::util {

namespace {

// Length of the well-formed sequence at `at`, or 0 when it is malformed. On failure `consumed`
// is the length of the maximal ill-formed subpart (at least 1), which one U+FFFD replaces.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Allowed range of the first continuation byte only; the lead narrows it, and the loop resets
    // it to 80..BF for the bytes after.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0, C1, F5..FF and stray continuation bytes 80..BF fall to the else branch and fail with
    // consumed 1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const std::uint8_t next = byte(at + i);
        if (next < low || next > high) return 0;
        low = 0x80;
        high = 0xBF;
        // consumed counts only the bytes that passed, so E0 A0 41 fails at 41 with consumed 2: one
        // U+FFFD covers E0 A0, and 41 is read again as a new sequence.
        consumed = i + 1;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, at, consumed);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string_view without_cut_character(std::string_view bytes) {
    // A character has at most four bytes, so the lead of a cut one can only be among the last
    // three.
    const std::size_t earliest = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t at = bytes.size(); at > earliest;) {
        const auto byte = static_cast<std::uint8_t>(bytes[--at]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t consumed = 0;
        const bool lead = byte >= 0xC2 && byte <= 0xF4;
        // Example: a buffer ending in E2 82 walks back over 82, finds E2, fails with consumed 2
        // reaching the end, and is cut before E2; a failure ending earlier keeps everything.
        if (lead && sequence_length(bytes, at, consumed) == 0 && at + consumed == bytes.size()) {
            return bytes.substr(0, at);
        }
        break;
    }
    return bytes;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, at, consumed);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // consumed is at least 1, so the loop always moves forward.
            at += consumed;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace orlavo::util
