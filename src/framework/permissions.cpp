/*
 * Decides which commands a page may call. The constructor builds a table of single permissions
 * (the core event allow and deny ones plus the application's, merged by identifier) and one
 * permission set. add_capability flattens a capability's permissions into allow and deny sets
 * through that table, parses its URL patterns and appends it under the mutex. check then looks at
 * every capability that names the label and applies to the page: any deny refuses at once, and at
 * least one allow is needed. UrlPattern and path_glob_matches decide whether a remote page's URL
 * is covered.
 */
#include "framework/permissions.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "util/url_remembered.hpp"

namespace orlavo::framework {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    // Going through unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string permission_denied_error(std::string_view command) {
    return "command " + std::string(command) + " not allowed: no capability grants it to this page";
}

bool is_app_page(const util::Url& url) { return url.scheme == kAppScheme; }

// Only the last '*' is remembered; after a mismatch the match retries with that star taking one
// more character. For pattern "/a*c" and path "/abc": "/a" match, '*' sets resume 2, 'b' fails
// against 'c', the retry moves s to 3, and 'c' matches, which is true. '*' also spans '/', and an
// empty pattern matches only an empty path.
bool path_glob_matches(std::string_view pattern, std::string_view path) {
    // Greedy wildcard matching with one backtrack point, linear in practice.
    std::size_t p = 0, s = 0, star = std::string_view::npos, resume = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
    auto fail = [&](std::string_view why) {
        return std::unexpected("invalid URL pattern \"" + std::string(pattern) + "\": " + std::string(why));
    };
    UrlPattern out;
    out.text_ = std::string(pattern);
    auto scheme_end = pattern.find("://");
    // A position of 0 rejects text such as "://host" that has no scheme before the separator.
    if (scheme_end == std::string_view::npos || scheme_end == 0) return fail("no scheme");
    out.scheme_ = lower_ascii(pattern.substr(0, scheme_end));
    auto rest = pattern.substr(scheme_end + 3);
    auto path_start = rest.find('/');
    auto authority = rest.substr(0, path_start);
    // A pattern with no path gets "/", so it matches only the root path and no deeper path.
    out.path_ = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
    if (authority.empty()) return fail("no host");
    if (authority.find('@') != std::string_view::npos) return fail("user information is not supported");
    std::string_view host = authority;
    std::optional<std::uint16_t> port;
    auto colon = authority.rfind(':');
    // The check for ']' keeps an IPv6 host whole: in "[::1]" the last ':' has ']' after it, so
    // there is no port, while in "[::1]:8080" it does not, so 8080 is the port.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        auto digits = authority.substr(colon + 1);
        std::uint16_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars into a 16-bit value refuses "70000" as out of range, and the end check
        // refuses trailing text such as "80x"; "host:" with no digits fails too.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return fail("bad port");
        port = value;
    }
    if (host.empty() || host.find('*') != std::string_view::npos) return fail("the host must be exact");
    out.host_ = lower_ascii(host);
    // A pattern without a port takes its scheme's default port, so writing that default port
    // explicitly gives the same pattern.
    if (!port) port = util::default_port(out.scheme_);
    if (!port) return fail("no port and the scheme has no default port");
    out.port_ = *port;
    return out;
}

bool UrlPattern::matches(const util::Url& url) const {
    if (url.scheme != scheme_) return false;
    if (!url.username.empty() || !url.password.empty()) return false;
    if (!url.host || *url.host != host_) return false;
    // The URL's port is filled in the same way as in parse, so an explicit default port on either
    // side still matches.
    auto port = url.port ? url.port : util::default_port(url.scheme);
    if (!port || *port != port_) return false;
    return path_glob_matches(path_, url.path);
}

// Each core entry, for example "emit", gives "core:event:allow-emit" allowing "event:emit",
// "core:event:deny-emit" denying it, and one member of the default set.
RuntimeAuthority::RuntimeAuthority(const std::vector<Permission>& app_permissions) {
    struct Core {
        const char* name;
        std::string_view command;
    };
    static constexpr Core core[] = {{"listen", kEventListenCommand},
                                    {"unlisten", kEventUnlistenCommand},
                                    {"emit", kEventEmitCommand},
                                    {"emit-to", kEventEmitToCommand}};
    std::vector<std::string> default_set;
    for (const auto& entry : core) {
        std::string allow = std::string("core:event:allow-") + entry.name;
        permissions_[allow].allow.insert(std::string(entry.command));
        permissions_[std::string("core:event:deny-") + entry.name].deny.insert(std::string(entry.command));
        default_set.push_back(allow);
    }
    sets_[std::string(kDefaultEventPermissionSet)] = std::move(default_set);
    for (const auto& permission : app_permissions) {
        // An application permission whose identifier is already present, core or repeated, is
        // merged into the existing entry, not put in its place.
        auto& resolved = permissions_[permission.identifier];
        resolved.allow.insert(permission.allow.begin(), permission.allow.end());
        resolved.deny.insert(permission.deny.begin(), permission.deny.end());
    }
}

// Single permissions are looked up before sets, so a name that is both resolves to the permission.
// Set members are resolved recursively, and the first unknown one ends the resolution with its
// error.
Result<void> RuntimeAuthority::resolve(std::string_view permission, Resolved& into) const {
    std::string key(permission);
    if (auto it = permissions_.find(key); it != permissions_.end()) {
        into.allow.insert(it->second.allow.begin(), it->second.allow.end());
        into.deny.insert(it->second.deny.begin(), it->second.deny.end());
        return {};
    }
    if (auto it = sets_.find(key); it != sets_.end()) {
        for (const auto& member : it->second) {
            if (auto ok = resolve(member, into); !ok) return ok;
        }
        return {};
    }
    return std::unexpected("unknown permission \"" + key + "\"");
}

Result<void> RuntimeAuthority::add_capability(const Capability& capability) {
    // Everything is compiled before the lock is taken; permissions_ and sets_ are written only by
    // the constructor, so resolve reads them without the mutex.
    auto compiled = std::make_shared<Compiled>();
    compiled->identifier = capability.identifier;
    compiled->local = capability.local;
    compiled->labels = capability.windows;
    // Window and webview labels go into one list, and check does not tell them apart.
    compiled->labels.insert(compiled->labels.end(), capability.webviews.begin(), capability.webviews.end());
    for (const auto& text : capability.remote_urls) {
        auto pattern = UrlPattern::parse(text);
        if (!pattern) return std::unexpected("capability \"" + capability.identifier + "\": " + pattern.error());
        compiled->patterns.push_back(std::move(*pattern));
    }
    Resolved resolved;
    for (const auto& permission : capability.permissions) {
        if (auto ok = resolve(permission, resolved); !ok) {
            return std::unexpected("capability \"" + capability.identifier + "\": " + ok.error());
        }
    }
    compiled->allow = std::move(resolved.allow);
    compiled->deny = std::move(resolved.deny);
    if (!capability.platforms.empty() && !contains(capability.platforms, kThisPlatform)) {
        compiled->labels.clear();  // kept, so its identifier stays taken, but applies to no window here
    }

    // The duplicate check comes last, so a capability that fails for any reason adds nothing and
    // leaves its identifier free.
    std::lock_guard lock(mutex_);
    for (const auto& existing : capabilities_) {
        if (existing->identifier == capability.identifier) {
            return std::unexpected("capability \"" + capability.identifier + "\" already exists");
        }
    }
    capabilities_.push_back(std::move(compiled));
    return {};
}

bool RuntimeAuthority::has_capability(std::string_view identifier) const {
    std::lock_guard lock(mutex_);
    return std::any_of(capabilities_.begin(), capabilities_.end(),
                       [&](const auto& c) { return c->identifier == identifier; });
}

Result<void> RuntimeAuthority::check(std::string_view command, std::string_view label,
                                     const util::Url& page_url) const {
    // A page on the framework's scheme is judged only by the local flag, and any other page only
    // by the URL patterns.
    bool local_page = is_app_page(page_url);
    bool allowed = false;
    std::string key(command);
    std::lock_guard lock(mutex_);
    for (const auto& capability : capabilities_) {
        if (!contains(capability->labels, label)) continue;
        bool applies = local_page
                           ? capability->local
                           : std::any_of(capability->patterns.begin(), capability->patterns.end(),
                                         [&](const UrlPattern& p) { return p.matches(page_url); });
        if (!applies) continue;
        // A deny refuses the call even when an earlier capability has already allowed the command.
        if (capability->deny.contains(key)) return std::unexpected(permission_denied_error(command));
        allowed = allowed || capability->allow.contains(key);
    }
    // A label or URL that no capability covers ends here, with the same error as a deny.
    if (!allowed) return std::unexpected(permission_denied_error(command));
    return {};
}

Result<void> RuntimeAuthority::check(std::string_view command, std::string_view label,
                                     std::string_view page_url) const {
    const auto& url = util::parse_url_remembered(page_url);
    // A URL text that does not parse is refused with the permission error, not a parse error.
    if (!url) return std::unexpected(permission_denied_error(command));
    return check(command, label, *url);
}

}  // namespace orlavo::framework
