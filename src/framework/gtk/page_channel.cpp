/*
 * Supplies the pieces of the page-to-native channel: a random key per page, and the script
 * expression that prefixes every posted message with it. It also checks and strips that prefix on
 * arrival, calls into the page's main world to deliver events, and maps embedded assets to their
 * Content-Type.
 */
#include "framework/gtk/page_channel.hpp"

#include <array>
#include <cstddef>

#include "platform/random.hpp"

namespace orlavo::framework::gtk {

// 16 random bytes become 32 hex digits, high nibble first; a byte of 0x3a becomes "3a".
std::string new_page_key() {
    std::array<std::byte, 16> bytes{};
    platform::system_random().fill(bytes);
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        auto value = std::to_integer<unsigned>(b);
        key += kHex[value >> 4];
        key += kHex[value & 0xf];
    }
    return key;
}

// The key is placed in a double-quoted literal without escaping, so it must hold no quote or
// backslash; the hex digits from new_page_key hold none.
std::string page_transport(std::string_view key) {
    // The handler, its postMessage and Reflect.apply are taken before any script of the page runs, so the
    // page cannot redirect the transport later; the key never leaves this closure. postMessage hands back
    // the promise of the answer.
    std::string script = "(function (handler, key) {\n";
    script += "  var post = handler.postMessage, apply = Reflect.apply;\n";
    script += "  return function (message) { return apply(post, handler, [key + message]); };\n";
    script += "})(window.webkit.messageHandlers.";
    script += kMessageHandlerName;
    script += ", \"";
    script += key;
    script += "\")";
    return script;
}

Result<page::PageCall> read_page_call(std::string_view posted, std::string_view key) {
    // An empty key is refused, since every text would start with it.
    if (key.empty() || !posted.starts_with(key)) return std::unexpected(std::string("page message without the page key"));
    return page::read_call(posted.substr(key.size()));
}

void call_event_function(WebKitWebView* view, const std::string& event, const std::string& listeners,
                         const std::string& payload) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&builder, "{sv}", "listeners", g_variant_new_string(listeners.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // Sinking turns the floating variant into a held reference, which is released once the call
    // has been started.
    GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
    const auto body = page::kEventFunctionBody;
    // No cancellable and no callback are given, so neither the result nor any error of the call is
    // observed.
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()), arguments,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(arguments);
}

std::string_view asset_mime_type(std::string_view path) {
    struct Entry {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Entry, 13> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
    }};
    // Only the last path segment is matched, and it must be longer than the extension, so a file
    // named ".js" gets no type of its own. Matching is case-sensitive: "x.PNG" gets
    // application/octet-stream.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const auto& entry : kTypes) {
        if (name.size() > entry.extension.size() && name.ends_with(entry.extension)) return entry.type;
    }
    return "application/octet-stream";
}

}  // namespace orlavo::framework::gtk
