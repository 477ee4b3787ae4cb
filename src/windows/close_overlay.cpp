/*
 * Asks the overlay to close when it exists, dropping any failure.
 */
#include "windows/overlay_window.hpp"

namespace orlavo::windows {

void close_overlay(const framework::AppHandle& app) {
    if (auto overlay = app.get_window(kOverlayLabel)) (void)overlay->close();
}

}  // namespace orlavo::windows
