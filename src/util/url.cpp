/*
 * Builds the serialised forms of a parsed Url from its stored fields. href joins scheme,
 * credentials, host, port, path, query and fragment, and the smaller getters each return one
 * piece, using the empty strings the URL standard's getters use. default_port, together with
 * "file", decides which schemes are special and whether a URL has a tuple origin. origin parses a
 * blob URL's path again with parse_url to take the inner URL's origin.
 */
#include "util/url.hpp"

namespace orlavo::util {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::is_special() const { return scheme == "file" || default_port(scheme).has_value(); }

std::string Url::href() const {
    std::string out = protocol();
    if (host) {
        out += "//";
        // Credentials are written only when one of them is non-empty, and an empty password also
        // drops its ":". Username "u" with no password gives "//u@host".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += host_and_port();
    } else if (!opaque_path && path.starts_with("//")) {
        // Without "/." the first empty segment would read back as an authority.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_and_port() const {
    if (!host) return "";
    if (!port) return *host;
    return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const { return path; }

// A query that is present but empty gives "" here, while href still writes the bare "?".
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::string Url::origin() const {
    if (scheme == "blob") {
        // A blob URL carries the origin of the URL in its path when that is an http(s) URL.
        const auto inner = parse_url(path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    // "file" has no default port, so file URLs get the opaque origin "null", as does any URL
    // without a host.
    if (!default_port(scheme) || !host) return "null";
    return scheme + "://" + host_and_port();
}

}  // namespace orlavo::util
