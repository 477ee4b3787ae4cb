#pragma once
// The captions overlay's pop-up menu: the window "overlay-menu" on the embedded page "menu.html", placed beside
// the overlay page's menu button, fed with the page's state, and hidden by a choice, a dismissal or a loss of
// focus. The overlay page hears each choice as the event "overlay-menu".

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"
#include "platform/clock.hpp"

namespace orlavo::overlay_menu {

inline constexpr std::string_view kMenuLabel = "overlay-menu";
inline constexpr std::string_view kOverlayLabel = "overlay";
inline constexpr std::string_view kNotReadySpanish = "El menú no está listo.";
inline constexpr std::string_view kNotReadyEnglish = "The menu is not ready.";
inline constexpr std::string_view kHideMenuScript = "window.hideMenu && window.hideMenu()";
// A request this soon after the menu hid itself on a loss of focus is the same click that caused the loss
// (on the overlay's menu button): it is ignored, so the button closes the menu instead of reopening it.
inline constexpr std::chrono::milliseconds kReopenGuard{300};

// The menu's process-wide flags, kept as the application's managed state.
struct MenuStatus {
    explicit MenuStatus(platform::Clock& time = platform::system_clock()) : clock(&time) {}

    platform::Clock* clock;
    std::atomic<bool> menu_ready{false};  // the menu page has finished loading
    std::mutex blur_mutex;                // guards blur_hidden_at, held only to store or take it
    std::optional<platform::Clock::SteadyTime> blur_hidden_at;
};

// The application's MenuStatus, registered with the system clock on first use (a test registers its own first).
std::shared_ptr<MenuStatus> menu_status(const framework::AppHandle& app);

// The command: `state` as it came (none: missing or null); x, y, top as the dispatcher checked them (numbers or
// none). Null, the guard's refusal or the not-ready text. Runs on the async runtime.
framework::Result<framework::Json> overlay_menu(const main::OriginGuard& guard, const framework::AppHandle& app,
                                                const std::optional<framework::Json>& state, std::optional<double> x,
                                                std::optional<double> y, std::optional<double> top);

// Builds the hidden menu window unless one exists. Never on the event loop (building waits for it).
framework::Result<void> create_menu_window(const framework::AppHandle& app);
// create_menu_window on a thread of its own, its error dropped; the window is closed again when the overlay has
// gone by then.
void create_menu_thread(const framework::AppHandle& app);
// Lets the page hide its panel, then hides the window; errors ignored.
void eval_hide_menu(const framework::Window& menu);
// Posts hide_menu_and_focus_overlay to the event loop.
void dismiss_menu(const framework::AppHandle& app);
// Event loop: hides the menu (when it exists), then gives the overlay (when it exists) the focus.
void hide_menu_and_focus_overlay(const framework::AppHandle& app);
// Event loop: shows the menu window, then focuses it; errors ignored.
void show_menu(const framework::Window& menu);
// The menu window's hooks (event loop).
void on_menu_page_load(const framework::Window& menu, const framework::PageLoadEvent& event);
void on_menu_window_event(const framework::Window& menu, framework::WindowEvent& event);

}  // namespace orlavo::overlay_menu
