#pragma once
// The window "overlay-guides": a transparent, click-through layer over the work area that shows the snap
// guides while the overlay is resized. It never takes the focus or the pointer.

#include <string_view>

#include "framework/app.hpp"
#include "util/url.hpp"

namespace orlavo::overlay_resize {

inline constexpr std::string_view kGuidesLabel = "overlay-guides";
inline constexpr std::string_view kGuidesPage = "/guides.html";
inline constexpr std::string_view kClearGuidesScript = "window.clearGuides && window.clearGuides()";

// Builds the hidden guides window unless one exists. Errors: the framework's. Never on the event loop (building
// waits for it).
framework::Result<void> create_guides_window(const framework::AppHandle& app);
// create_guides_window on a thread of its own, its error dropped; the window is closed again when the overlay
// has gone by then.
void create_guides_thread(const framework::AppHandle& app);
// Only the embedded pages' origin (the custom scheme with its host, no port) may load in the guides window.
bool handle_guides_navigation(const util::Url& url);
// "window.renderGuides && window.renderGuides(" + the state's JSON + ")", the JSON safe inside a script.
std::string render_guides_script(const framework::Json& state);

}  // namespace orlavo::overlay_resize
