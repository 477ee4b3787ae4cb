#pragma once
// The captions overlay, window "overlay": a borderless, transparent, always-on-top window on the service's
// "/overlay.html". Its creation with the saved geometry, toggling and closing, the event "overlay-state"
// that tells every page whether it is open, and its page-load and window-event hooks.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "framework/app.hpp"
#include "overlay_menu/overlay_menu.hpp"
#include "overlay_resize/geometry.hpp"
#include "overlay_resize/guides_window.hpp"
#include "overlay_resize/resize_tracking.hpp"

namespace orlavo::windows {

inline constexpr std::string_view kOverlayLabel = "overlay";
inline constexpr std::string_view kOverlayTitle = "Orlavo Overlay";
inline constexpr std::string_view kOverlayPath = "/overlay.html";
inline constexpr double kOverlayMinWidth = 400;
inline constexpr double kOverlayMinHeight = 120;
inline constexpr std::string_view kOverlayStateEvent = "overlay-state";
inline constexpr std::string_view kGuidesLabel = overlay_resize::kGuidesLabel;
inline constexpr std::string_view kMenuLabel = overlay_menu::kMenuLabel;
// The default area when no primary monitor can be read.
inline constexpr overlay_resize::Rect kFallbackArea{0, 0, 1440, 900};

// Builds and opens "overlay" on the service's control port with the saved geometry, its hooks, the hidden
// guides and menu windows, then tells every page; when the overlay was closed meanwhile, it closes the guides
// and menu instead. The error is the URL's or the framework's (for example the label is taken). Runs on a plain
// thread of its own, never on the event-loop thread.
framework::Result<void> create_overlay_window(const framework::AppHandle& app);
// Thread body: create_overlay_window, any error dropped.
void create_overlay_thread(framework::AppHandle app);
// Closes the overlay when it is open, else starts create_overlay_thread on a detached thread.
void toggle_overlay_window(const framework::AppHandle& app);
// Asks the window "overlay" to close when it exists; failures are dropped.
void close_overlay(const framework::AppHandle& app);
// The primary monitor's work area in logical pixels; kFallbackArea when there is none or it cannot be read.
overlay_resize::Rect monitor_rect_at(const framework::AppHandle& app);
// The rect the overlay opens with: the saved rect, raised to the minimum size and kept inside the work area it
// overlaps most, when it is finite, not empty and on some work area; else the "ventana" preset in
// default_area.
overlay_resize::Rect initial_overlay_rect(const std::optional<overlay_resize::Rect>& saved,
                                          std::span<const overlay_resize::Rect> work_areas,
                                          const overlay_resize::Rect& default_area);
// Sends "overlay-state" with `visible` to every window's page, then records it for the tray and asks the
// tray to rebuild its menu.
void emit_overlay_state(const framework::AppHandle& app, bool visible);

// Page-load hook of "overlay": every finished load (a reload too) records "overlay_opened".
void on_overlay_page_load(const framework::Window& overlay, const framework::PageLoadEvent& event);
// Window-event hook of "overlay" (event-loop thread): moves and resizes go to the resize tracking; its
// destruction closes the guides and menu windows, tells every page and records "overlay_closed".
void on_overlay_window_event(const framework::AppHandle& app, const std::shared_ptr<overlay_resize::ResizeState>& state,
                             const framework::Window& overlay, framework::WindowEvent& event);

}  // namespace orlavo::windows
