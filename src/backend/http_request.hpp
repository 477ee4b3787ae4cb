#pragma once
// One HTTP/1.1 exchange with the speech service's control API on 127.0.0.1: one request per connection,
// "Connection: close", read until the service closes. Headers of the answer are not interpreted.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/page/message_limits.hpp"
#include "util/json.hpp"

namespace orlavo::backend {

using Json = nlohmann::json;

// A status and its body; the body is JSON null when it was empty or not JSON.
struct ControlResponse {
    std::uint16_t status = 0;
    Json body;
    bool operator==(const ControlResponse&) const = default;
};

// The largest answer read; a longer one is no response. The control API's answers are a few hundred bytes.
inline constexpr std::size_t kMaxResponseBytes = 16 * 1024 * 1024;

// How deeply an answer's body may nest arrays and objects: as deeply as a page's command arguments. Building,
// copying and freeing a value costs time and memory once per level, so a deeper body is read as not JSON.
inline constexpr std::size_t kMaxResponseDepth = framework::page::kMaxArgumentDepth;

// The request exactly as sent: request line, Host, X-OV-Token, Connection, and with a body its
// Content-Type and Content-Length (in bytes) lines, the empty line, then the body written compactly.
std::string control_request_bytes(std::uint16_t port, std::string_view token, std::string_view method,
                                  std::string_view path, const std::optional<Json>& body);

// Reads an answer: valid UTF-8, a head before the first CR LF CR LF, the status as the head's second
// whitespace-separated word (digits with an optional "+", at most 65535), the rest parsed as JSON (null
// when it is empty, not JSON, or nested deeper than kMaxResponseDepth). Nothing when any of the rest fails.
std::optional<ControlResponse> parse_control_response(std::string_view bytes);

// The exchange. The time-out bounds the connection attempt and each single send or receive (whole
// milliseconds, rounded up), not the whole exchange. Every transport or format failure is nothing;
// nothing is logged.
std::optional<ControlResponse> http_request(std::uint16_t port, std::string_view token, std::string_view method,
                                            std::string_view path, const std::optional<Json>& body,
                                            std::chrono::nanoseconds timeout);

}  // namespace orlavo::backend
