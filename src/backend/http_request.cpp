#include "backend/http_request.hpp"

#include <array>
#include <span>

#include "platform/loopback_tcp.hpp"
#include "util/utf8.hpp"

namespace orlavo::backend {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// The code point that starts at `at` in valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    if (lead < 0xE0) return {((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu), 2};
    if (lead < 0xF0) return {((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu), 3};
    return {((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu), 4};
}

// Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The second word of valid UTF-8 text split at runs of Unicode whitespace.
std::optional<std::string_view> second_word(std::string_view text) {
    int word = 0;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, length] = decode_at(text, i);
        if (is_unicode_space(c)) {
            if (in_word && word == 2) return text.substr(start, i - start);
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++word;
            start = i;
        }
        i += length;
    }
    if (in_word && word == 2) return text.substr(start);
    return std::nullopt;
}

// Decimal digits with an optional leading "+", no overflow of 16 bits.
std::optional<std::uint16_t> parse_status(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Whole milliseconds, a fraction counting as one more.
std::chrono::milliseconds round_up_to_ms(std::chrono::nanoseconds timeout) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    if (ms < timeout) ++ms;
    return ms;
}

// Everything until the service closes its side. (On Linux a receive on a connection that has been shut
// down answers 0, the end of the data, rather than an error.)
std::optional<std::string> read_until_closed(platform::TcpStream& stream) {
    std::string data;
    std::array<char, 8192> buffer{};
    for (;;) {
        auto got = stream.read_some(std::span<char>(buffer));
        if (!got) return std::nullopt;
        if (*got == 0) return data;
        if (data.size() + *got > kMaxResponseBytes) return std::nullopt;
        data.append(buffer.data(), *got);
    }
}

}  // namespace

std::string control_request_bytes(std::uint16_t port, std::string_view token, std::string_view method,
                                  std::string_view path, const std::optional<Json>& body) {
    std::string text;
    if (body) text = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(160 + token.size() + path.size() + text.size());
    out.append(method).append(" ").append(path).append(" HTTP/1.1").append(kCrlf);
    out.append("Host: 127.0.0.1:").append(std::to_string(port)).append(kCrlf);
    out.append("X-OV-Token: ").append(token).append(kCrlf);
    out.append("Connection: close").append(kCrlf);
    if (body) {
        out.append("Content-Type: application/json").append(kCrlf);
        out.append("Content-Length: ").append(std::to_string(text.size())).append(kCrlf);
    }
    out.append(kCrlf);
    out.append(text);
    return out;
}

std::optional<ControlResponse> parse_control_response(std::string_view bytes) {
    if (!util::is_valid_utf8(bytes)) return std::nullopt;
    auto split = bytes.find("\r\n\r\n");
    if (split == std::string_view::npos) return std::nullopt;
    auto word = second_word(bytes.substr(0, split));
    if (!word) return std::nullopt;
    auto status = parse_status(*word);
    if (!status) return std::nullopt;
    auto body_text = bytes.substr(split + 4);
    // Measured on the text, before the parser builds anything.
    if (framework::page::nested_deeper_than(body_text, kMaxResponseDepth)) return ControlResponse{*status, nullptr};
    Json body = Json::parse(body_text, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) body = nullptr;
    return ControlResponse{*status, std::move(body)};
}

std::optional<ControlResponse> http_request(std::uint16_t port, std::string_view token, std::string_view method,
                                            std::string_view path, const std::optional<Json>& body,
                                            std::chrono::nanoseconds timeout) {
    // A zero time-out cannot be set on a socket; it is refused like any other socket option.
    auto bound = round_up_to_ms(timeout);
    if (bound <= std::chrono::milliseconds::zero()) return std::nullopt;
    auto stream = platform::TcpStream::connect(port, timeout);
    if (!stream) return std::nullopt;
    if (!stream->set_read_timeout(bound) || !stream->set_write_timeout(bound)) return std::nullopt;
    if (!stream->send_all(control_request_bytes(port, token, method, path, body))) return std::nullopt;
    auto data = read_until_closed(*stream);
    stream->close();
    if (!data) return std::nullopt;
    return parse_control_response(*data);
}

}  // namespace orlavo::backend
