#pragma once
// Compression and hashing of the embedded files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlavo::config::generator {

// Brotli at quality 11 with the default window.
std::vector<std::uint8_t> brotli_compress(std::string_view data);

// "'sha256-" + Base64(SHA-256(data)) + "'", the form a content-security policy takes.
std::string csp_sha256(std::string_view data);

}  // namespace orlavo::config::generator
