/*
 * Opens the frameless splash window centred on the primary monitor's work area, localises its page
 * with an initialisation script that runs on DOMContentLoaded, and later settles it by dispatching
 * the page event "orlavo-splash-settle". open_splash_window puts a fresh settled flag into the
 * app-managed SplashSettleState and gives the same flag to the window's page-load handler.
 * settle_splash sets that flag and dispatches the event once. Any load that finishes after that
 * sees the flag and dispatches again, so a page that commits late is still settled.
 */
#include "main/splash_window.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "main/app_local_url.hpp"
#include "main/localized_json.hpp"

namespace orlavo::main {

namespace {

constexpr std::string_view kSettleScript = "window.dispatchEvent(new Event(\"orlavo-splash-settle\"));";

// Whether the splash window open now has been settled. Until its page commits, the window shows an empty
// document, and a settle evaluated then reaches no listener: every load of the page that finishes after
// the settle settles it again, so the wave never draws beside the main page's start.
struct SplashSettleState {
    std::mutex mutex;
    // Replaced on each open. A handler of an earlier splash keeps its own flag, which a later
    // settle no longer sets.
    std::shared_ptr<std::atomic<bool>> current;  // the flag of the splash opened last
};

// The eval result is dropped. On a page with no listener yet, dispatching the event does nothing,
// which is why page loads repeat it.
void dispatch_settle(const framework::Window& splash) {
    (void)splash.eval(std::string(kSettleScript), framework::ScriptTrace{"splash-settle", true});
}

}  // namespace

framework::LogicalRect splash_geometry(const framework::LogicalRect& work_area) {
    // Example: a work area of 1920 x 1040 gives width min(1888, 860) = 860 and height min(1008,
    // 590) = 590. A work area of 20 wide gives max(-12, 1) = 1.
    double width = std::min(std::max(work_area.width - 32, 1.0), 860.0);
    double height = std::min(std::max(work_area.height - 32, 1.0), 590.0);
    // Centred: with the same work area at x = 0, x = (1920 - 860) * 0.5 = 530 and y = (1040 - 590)
    // * 0.5 = 225.
    return {work_area.x + (work_area.width - width) * 0.5, work_area.y + (work_area.height - height) * 0.5, width,
            height};
}

framework::LogicalRect primary_work_area(const framework::AppHandle& app) {
    // Without a primary monitor the fixed fallback area is used, so the geometry always has a size
    // of at least 1.
    if (auto monitor = app.primary_monitor()) return framework::logical_work_area(*monitor);
    return kFallbackWorkArea;
}

std::string splash_localization_script(bool english) {
    std::string script = "document.addEventListener(\"DOMContentLoaded\", () => {\n";
    // Each text is inserted as the JSON text localized_json returns for the chosen language, and
    // the script reads it as a string literal.
    script += "  document.documentElement.lang = " + localized_json(english, "es", "en") + ";\n";
    // Only the text node before the span is replaced, so the span element and its own text stay in
    // place.
    script += "  document.querySelector(\".headline\").firstChild.nodeValue = " +
              localized_json(english, "Cada voz, ", "Every voice, ") + ";\n";
    script += "  document.querySelector(\".headline span\").textContent = " +
              localized_json(english, "más clara.", "clearer.") + ";\n";
    script += "  document.querySelector(\".status\").textContent = " +
              localized_json(english, "Preparando Orlavo…", "Preparing Orlavo…") + ";\n";
    script += "});\n";
    return script;
}

framework::Result<framework::Window> open_splash_window(const framework::AppHandle& app, bool english) {
    auto geometry = splash_geometry(primary_work_area(app));
    app.manage(std::make_shared<SplashSettleState>());
    // A new false flag for every open, so a settle of an earlier splash never counts for this one.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    if (auto state = app.try_state<SplashSettleState>()) {
        // Taken because settle_splash reads current under the same mutex, possibly from another
        // thread.
        std::lock_guard lock(state->mutex);
        state->current = settled;
    }
    // Navigation is limited by the is_app_local_url predicate.
    return app.window_builder(std::string(kSplashLabel), framework::app_page_url("index.html"))
        .title(app.config().product_name)
        .inner_size(geometry.width, geometry.height)
        .position(geometry.x, geometry.y)
        .resizable(false)
        .decorations(false)
        .background_color(kSplashBackground)
        .webview_background_color(kSplashBackground)
        .initialization_script(splash_localization_script(english), framework::ScriptTrace{"splash-localization", true})
        .on_navigation(is_app_local_url)
        .on_page_load([settled](const framework::Window& splash, const framework::PageLoadEvent& event) {
            // Only finished loads act, and only once the flag is set, so loads before any settle
            // leave the wave running.
            if (event.stage == framework::PageLoadEvent::Stage::finished && settled->load()) dispatch_settle(splash);
        })
        .build();
}

void settle_splash(const framework::AppHandle& app) {
    auto splash = app.get_window(std::string(kSplashLabel));
    // No splash window: the flag is left as it is and nothing is dispatched.
    if (!splash) return;
    if (auto state = app.try_state<SplashSettleState>()) {
        std::lock_guard lock(state->mutex);
        // The flag is stored before the dispatch. A load that finishes between the two steps then
        // still sees true and settles the page itself.
        if (state->current) state->current->store(true);
    }
    dispatch_settle(*splash);
}

}  // namespace orlavo::main
