/*
 * Decides whether a webview may run a command. It parses the webview's current URL and judges it
 * against the origin and path expected for its label. It then tests the command's scope against
 * that judgement. While a development server port is set, the main window also needs that server
 * to be running. A refusal is worded in the UI language, or in English before Shell exists.
 */
#include "main/check_origin.hpp"

#include "backend/dev_server.hpp"
#include "backend/interface_origin.hpp"
#include "framework/app.hpp"
#include "main/ui_language.hpp"
#include "oauth/origin_string.hpp"
#include "util/url.hpp"
#include "util/url_remembered.hpp"

namespace orlavo::main {

namespace {

constexpr std::string_view kOverlayPath = "/overlay.html";

// At most one flag is set: the one for the webview's label. Both stay false for any other label.
struct Checks {
    bool main = false;
    bool overlay = false;
};

Checks judge(std::string_view label, const util::Url& url, const ShellLayout& shell) {
    // Origins are compared as the strings that oauth::origin_string builds; the path is judged
    // separately.
    std::string origin = oauth::origin_string(url);
    Checks checks;
    if (label == "main") {
        // The path test keeps the overlay page from being admitted under the label "main". On the
        // interface origin, every other path passes.
        checks.main = origin == backend::interface_origin(shell) && url.path != kOverlayPath;
    } else if (label == "overlay") {
        checks.overlay = origin == backend::service_origin(shell) && url.path == kOverlayPath;
    }
    return checks;
}

bool scope_admits(OriginScope scope, const Checks& checks) {
    switch (scope) {
        case OriginScope::main_window: return checks.main;
        case OriginScope::overlay: return checks.overlay;
        // The scope either falls here and accepts whichever flag the label set.
        default: return checks.main || checks.overlay;
    }
}

bool admitted(const framework::Window& webview, OriginScope scope, const Shell& shell) {
    const std::string& label = webview.label();
    auto url_text = webview.url();
    if (!url_text) return false;
    const auto& url = util::parse_url_remembered(*url_text);
    if (!url) return false;
    if (!scope_admits(scope, judge(label, *url, shell))) return false;
    // The development server is only queried after the origin checks pass, and only for "main"
    // while dev_server_port is set.
    if (label == "main" && shell.dev_server_port) return backend::is_dev_server_running(webview.app());
    return true;
}

}  // namespace

std::string origin_refusal(const Shell& shell) {
    return std::string(ui_is_english(shell) ? kRefusalEnglish : kRefusalSpanish);
}

std::expected<void, std::string> check_origin(const framework::Window& webview, OriginScope scope) {
    auto app = webview.app();
    auto shell = app ? app.try_state<Shell>() : nullptr;
    if (!shell) return std::unexpected(std::string(kRefusalEnglish));  // only before setup; no language yet
    if (admitted(webview, scope, *shell)) return {};
    return std::unexpected(origin_refusal(*shell));
}

}  // namespace orlavo::main
