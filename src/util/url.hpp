#pragma once
// WHATWG URL parsing for the special schemes (http, https, ws, wss, ftp, file) and the other
// schemes the application meets (custom schemes, "about:", "data:", "mailto:"), with origin serialisation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::util {

struct Url {
    std::string scheme;                  // lower-case, without the ":"
    std::string username;                // percent-encoded as serialised
    std::string password;
    std::optional<std::string> host;     // serialised host: domain, dotted IPv4, "[v6]", or opaque host
    std::optional<std::uint16_t> port;   // absent when missing or equal to the scheme's default
    std::string path;                    // serialised path: "/a/b", or the opaque path
    bool opaque_path = false;
    std::optional<std::string> query;    // without the "?"
    std::optional<std::string> fragment; // without the "#"

    bool is_special() const;
    std::string href() const;
    std::string protocol() const;  // "http:"
    std::string host_and_port() const;  // the "host" getter: host, plus ":" and port when present
    std::string hostname() const;
    std::string port_text() const;  // "" when absent
    std::string pathname() const;
    std::string search() const;     // "" or "?query"
    std::string hash() const;       // "" or "#fragment"
    // The ASCII serialisation of the URL's origin; "null" for an opaque origin.
    std::string origin() const;
};

// Parses input against an optional base; nullopt is the URL standard's failure.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// 80, 443, 80, 443, 21 for http, https, ws, wss, ftp; nullopt for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace orlavo::util
