#pragma once
// Which page may call which command: the application's permission manifest, the framework's own core
// permissions, and the run-time capabilities that grant them to windows and page URLs.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/context.hpp"
#include "framework/types.hpp"
#include "util/url.hpp"

namespace orlavo::framework {

// The framework's own commands that pages reach through the bridge.
// Their names hold ":" so they never clash with an application command (docs/bridge.md).
inline constexpr std::string_view kEventListenCommand = "event:listen";
inline constexpr std::string_view kEventUnlistenCommand = "event:unlisten";
inline constexpr std::string_view kEventEmitCommand = "event:emit";
inline constexpr std::string_view kEventEmitToCommand = "event:emit_to";

// Core permissions: "core:event:allow-listen", "core:event:allow-unlisten", "core:event:allow-emit",
// "core:event:allow-emit-to" (each allows its command), the matching "core:event:deny-..." ones, and the
// set "core:event:default" made of the four allow permissions.
inline constexpr std::string_view kDefaultEventPermissionSet = "core:event:default";

inline constexpr std::string_view kThisPlatform = "linux";

struct Capability {
    std::string identifier;
    std::string description;
    bool local = false;                    // applies to pages of the framework's own scheme
    std::vector<std::string> windows;      // window labels
    std::vector<std::string> webviews;     // webview labels (a webview has its window's label here)
    std::vector<std::string> remote_urls;  // patterns such as "http://127.0.0.1:18787/*"
    std::vector<std::string> permissions;  // identifiers of permissions or permission sets
    std::vector<std::string> platforms;    // empty: every platform
};

// A remote URL pattern: scheme "://" host [":" port] path, where the path may hold "*" wildcards
// (any run of characters, "/" included). A URL matches when its scheme, host and port (default ports
// included) equal the pattern's, it carries no user name or password, and its path matches; its query
// and fragment play no part.
class UrlPattern {
public:
    static Result<UrlPattern> parse(std::string_view pattern);
    bool matches(const util::Url& url) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string path_;
};

bool path_glob_matches(std::string_view pattern, std::string_view path);

// True for pages served on the framework's own scheme.
bool is_app_page(const util::Url& url);

std::string permission_denied_error(std::string_view command);

class RuntimeAuthority {
public:
    explicit RuntimeAuthority(const std::vector<Permission>& app_permissions);

    // Resolves the capability's permissions and adds it. Errors: an identifier that is already present,
    // a permission that does not exist, a URL pattern that does not parse.
    Result<void> add_capability(const Capability& capability);

    // Admits a call when some capability lists the window (or webview) label, applies to the page's URL
    // (a URL pattern matches it, or the page is on the framework's scheme and the capability is local)
    // and is for this platform, one such capability allows the command, and none denies it. The error
    // is the permission error naming the command.
    Result<void> check(std::string_view command, std::string_view label, const util::Url& page_url) const;
    // The same for a URL text; a text that does not parse is refused.
    Result<void> check(std::string_view command, std::string_view label, std::string_view page_url) const;

    bool has_capability(std::string_view identifier) const;

private:
    struct Resolved {
        std::unordered_set<std::string> allow;
        std::unordered_set<std::string> deny;
    };
    struct Compiled {
        std::string identifier;
        bool local = false;
        std::vector<std::string> labels;
        std::vector<UrlPattern> patterns;
        std::unordered_set<std::string> allow;
        std::unordered_set<std::string> deny;
    };

    Result<void> resolve(std::string_view permission, Resolved& into) const;

    std::unordered_map<std::string, Resolved> permissions_;               // single permissions
    std::unordered_map<std::string, std::vector<std::string>> sets_;      // permission sets
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const Compiled>> capabilities_;
};

}  // namespace orlavo::framework
