/*
 * Turns a URL's raw host text into the serialised host the URL stores. parse_host picks a parser
 * by the text's shape. Bracketed text goes to parse_ipv6 and is written back in compressed form.
 * Opaque hosts are only checked and percent-encoded. Domains are percent-decoded, mapped by
 * domain_to_ascii and checked for forbidden bytes; when the last label looks numeric, the domain
 * must parse as IPv4 and is rewritten in dotted form.
 */
#include "util/url_host.hpp"

#include <algorithm>
#include <vector>

#include "util/domain_to_ascii.hpp"
#include "util/percent_encoding.hpp"
#include "util/ascii.hpp"
#include "util/utf8.hpp"

namespace orlavo::util {

namespace {


// -1 marks a byte that is not hex. Callers compare the result against the radix, so decimal and
// octal parts use the same table.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_forbidden_host_byte(char c) {
    // The explicit length 17 keeps the leading NUL inside the view; without it the view would end
    // at the NUL and match nothing.
    return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

bool is_forbidden_domain_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_byte(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

// Empty labels are kept: "1.2." gives {"1","2",""} and "" gives {""}. The result is never empty,
// so callers can use back() directly.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal. Values too large for
// an address are clamped to 2^32 so that the caller rejects them without overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    // An empty part, as in "1..2", fails. "0x" alone leaves an empty text and reads as 0. A lone
    // "0" is too short for the octal branch and reads as decimal 0.
    if (text.empty()) return std::nullopt;
    unsigned radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hex_digit_value(c);
        // A digit outside the radix fails the whole part, such as "8" in "08" or "f" without "0x".
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        // value is at most 2^32 before the multiply, so value*16+15 stays below 2^37 and cannot
        // overflow a 64-bit value.
        value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(digit), std::uint64_t{1} << 32);
    }
    return value;
}

bool ends_in_a_number(std::string_view text) {
    std::vector<std::string_view> parts = split_on_dots(text);
    // One trailing dot is ignored, so "1.2.3.4." judges "4". An empty text has no label and is not
    // a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // An all-digit label counts even when it is too large for an address. "a.999999999999" is
    // therefore sent to parse_ipv4 and fails there, rather than being kept as a domain.
    if (!last.empty() && std::all_of(last.begin(), last.end(), ascii_digit)) return true;
    // Otherwise the label counts only if it parses as a whole number part. "0x1f" does, while
    // "0x1g" does not, so "a.0x1g" stays a domain.
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (c != '%' && is_forbidden_host_byte(c)) return std::nullopt;
    }
    return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::vector<std::string_view> parts = split_on_dots(text);
    // Only one trailing empty part is dropped; "1.2.." keeps an empty part and fails when that
    // part is parsed.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last part fills every byte the earlier parts leave free, so with n parts it must be
    // below 2^(8*(5-n)). For "127.1" that limit is 2^24.
    const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    const auto current = [&]() -> char { return at < text.size() ? text[at] : '\0'; };
    const auto at_end = [&] { return at >= text.size(); };

    if (current() == ':') {
        // A leading ":" must begin "::"; a single leading ":" fails.
        if (at + 1 >= text.size() || text[at + 1] != ':') return std::nullopt;
        at += 2;
        compress = ++piece;
    }
    while (!at_end()) {
        // All eight pieces are already filled, so any further piece or "::" is one too many.
        if (piece == 8) return std::nullopt;
        if (current() == ':') {
            if (compress) return std::nullopt;
            ++at;
            // Each "::" takes up one piece slot, so it stands for at least one zero piece. "1::2"
            // stores 1 in slot 0, sets compress to 2 and stores 2 in slot 2.
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // A piece has at most four hex digits. A fifth digit is neither ":" nor "." and fails in
        // the checks below.
        while (length < 4 && !at_end() && hex_digit_value(current()) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit_value(current()));
            ++at;
            ++length;
        }
        if (!at_end() && current() == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::nullopt;
            // The hex digits just read were really the first decimal IPv4 number, so the cursor
            // goes back to read them again. The address needs two free pieces, so piece may be at
            // most 6.
            at -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (!at_end()) {
                if (numbers_seen > 0) {
                    if (current() == '.' && numbers_seen < 4) {
                        ++at;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at_end() || !ascii_digit(current())) return std::nullopt;
                std::optional<unsigned> part;
                while (!at_end() && ascii_digit(current())) {
                    const unsigned digit = static_cast<unsigned>(current() - '0');
                    if (!part) {
                        part = digit;
                    } else if (*part == 0) {
                        return std::nullopt;
                    } else {
                        part = *part * 10 + digit;
                    }
                    if (*part > 255) return std::nullopt;
                    ++at;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (!at_end() && current() == ':') {
            ++at;
            // A single ":" after the last piece fails. A trailing "::" is accepted because the
            // compress branch handles its second ":".
            if (at_end()) return std::nullopt;
        } else if (!at_end()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Pieces read after "::" move to the end of the array. For "1::2", swaps is 3-2 = 1, which
        // moves slot 2 to slot 7 and gives 1:0:0:0:0:0:0:2.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::", all eight pieces must be given.
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) out += '.';
    }
    return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of at least two zero pieces is compressed.
    std::size_t best_start = address.size();
    // Starting at 1 means a single zero piece is never compressed, and the strict ">" keeps the
    // first of two equally long runs. 1:0:0:2:0:0:3:4 becomes "1::2:0:0:3:4".
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) ++end;
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i == best_start) {
            // The piece before the run has already written its ":", so one more ":" completes
            // "::". Only a run at index 0 needs both colons.
            out += (i == 0) ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        // Hex digits are added at the front starting from the lowest nibble, so there are no
        // leading zeros. The loop condition still writes "0" for a zero piece.
        for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4) {
            piece.insert(piece.begin(), digits[value & 0xF]);
        }
        out += piece;
        if (i + 1 < address.size()) out += ':';
    }
    return out;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        // The brackets are removed for parse_ipv6 and put back around the compressed form. This
        // happens for special and opaque hosts alike.
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        std::string bracketed = "[";
        bracketed += serialize_ipv6(*address);
        bracketed += ']';
        return bracketed;
    }
    if (is_opaque) return parse_opaque_host(input);
    std::string domain = percent_decode(input);
    // Invalid UTF-8 produced by decoding escapes is replaced rather than rejected, which leaves
    // domain_to_ascii to accept or reject the result.
    if (!is_valid_utf8(domain)) domain = replace_invalid_utf8(domain);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    for (char c : *ascii) {
        if (is_forbidden_domain_byte(c)) return std::nullopt;
    }
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace orlavo::util
