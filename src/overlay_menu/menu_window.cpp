/*
 * Builds and runs the overlay menu's window and keeps the shared MenuStatus current. The window is
 * built off the event loop with a navigation filter that reaches the application only through a
 * weak pointer. Its page-load and window hooks drive menu_ready: false when building starts or the
 * window is destroyed, true when the page finishes loading. A focus loss while the menu is visible
 * stamps blur_hidden_at under blur_mutex and then hides the menu, and every hide lets the page's
 * hideMenu run before the window itself is hidden.
 */
#include "framework/panic.hpp"
#include "overlay_menu/menu_layout.hpp"
#include "overlay_menu/menu_navigation.hpp"
#include "overlay_menu/overlay_menu.hpp"
#include "overlay_resize/overlay_layer.hpp"

namespace orlavo::overlay_menu {

// Returns the registered MenuStatus, registering one with the system clock when none exists yet;
// reading it back after manage gives every caller the same instance.
std::shared_ptr<MenuStatus> menu_status(const framework::AppHandle& app) {
    if (auto status = app.try_state<MenuStatus>()) return status;
    app.manage(std::make_shared<MenuStatus>());  // a concurrent first registration wins; both read it back
    return app.try_state<MenuStatus>();
}

framework::Result<void> create_menu_window(const framework::AppHandle& app) {
    if (app.get_window(kMenuLabel)) return {};
    // Cleared before building, so a command arriving while the new page loads is answered as not
    // ready until on_menu_page_load sets it again.
    menu_status(app)->menu_ready.exchange(false);
    auto built = overlay_resize::overlay_layer_builder(app, kMenuLabel, kMenuPagePath, kMenuWindowWidth, kMenuWindowHeight)
                     // The window is owned by the application: a strong handle here would keep both alive.
                     .on_navigation([weak = std::weak_ptr(app.core())](const util::Url& url) {
                         auto core = weak.lock();
                         // Once the application core is gone, every navigation is answered false.
                         return core && handle_menu_navigation(framework::AppHandle(std::move(core)), url);
                     })
                     .on_page_load(on_menu_page_load)
                     .on_window_event(on_menu_window_event)
                     .build();
    if (!built) return std::unexpected(built.error());
    return {};
}

void create_menu_thread(const framework::AppHandle& app) {
    // The close is posted to the event loop because close_layer_without_overlay must run there; it
    // drops the new window if the overlay vanished meanwhile.
    auto thread = framework::spawn_thread("overlay-menu-create", [app] {
        (void)create_menu_window(app);
        (void)app.run_on_main_thread([app] { overlay_resize::close_layer_without_overlay(app, kMenuLabel); });
    });
    if (thread) thread->detach();
}

void eval_hide_menu(const framework::Window& menu) {
    (void)menu.eval(std::string(kHideMenuScript), framework::ScriptTrace{"hide-menu", true});
    (void)menu.hide();
}

void dismiss_menu(const framework::AppHandle& app) {
    (void)app.run_on_main_thread([app] { hide_menu_and_focus_overlay(app); });
}

void hide_menu_and_focus_overlay(const framework::AppHandle& app) {
    if (auto menu = app.get_window(kMenuLabel)) eval_hide_menu(*menu);
    if (auto overlay = app.get_window(kOverlayLabel)) (void)overlay->set_focus();
}

void show_menu(const framework::Window& menu) {
    (void)menu.show();
    (void)menu.set_focus();
}

void on_menu_page_load(const framework::Window& menu, const framework::PageLoadEvent& event) {
    if (event.stage != framework::PageLoadEvent::Stage::finished) return;
    menu_status(menu.app())->menu_ready.exchange(true);
}

void on_menu_window_event(const framework::Window& menu, framework::WindowEvent& event) {
    using Kind = framework::WindowEvent::Kind;
    if (event.kind == Kind::destroyed) {
        menu_status(menu.app())->menu_ready.exchange(false);
        return;
    }
    // Only a loss of focus matters, and a hidden menu is skipped so it does not stamp a new blur
    // time.
    if (event.kind != Kind::focused || event.focused) return;
    if (!menu.is_visible().value_or(false)) return;
    auto status = menu_status(menu.app());
    {
        std::lock_guard lock(status->blur_mutex);
        // Stamped before hiding, so the click that caused the blur reaches overlay_menu within
        // kReopenGuard.
        status->blur_hidden_at = status->clock->steady_now();
    }
    eval_hide_menu(menu);
}

}  // namespace orlavo::overlay_menu
