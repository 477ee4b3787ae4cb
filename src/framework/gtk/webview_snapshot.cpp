// A picture of the webview's visible region: WebKit draws it into a cairo surface, cairo writes the PNG.

#include <cairo.h>

#include <memory>
#include <vector>

#include "framework/gtk/webview_window.hpp"
#include "framework/window.hpp"

namespace orlavo::framework::gtk {

namespace {

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

Result<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface) {
    std::vector<std::uint8_t> bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, &append_png_bytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        return std::unexpected("cannot encode the picture: " + std::string(cairo_status_to_string(status)));
    }
    return bytes;
}

// The task keeps the webview referenced until it completes, so the view outlives this call even when its
// window is destroyed meanwhile (WebKit then completes with an error).
void snapshot_finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotDone> done(static_cast<SnapshotDone*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        std::string message = error != nullptr ? error->message : "the webview drew no picture";
        if (error != nullptr) g_error_free(error);
        (*done)(std::unexpected(std::move(message)));
        return;
    }
    auto png = encode_png(surface);
    cairo_surface_destroy(surface);
    (*done)(std::move(png));
}

}  // namespace

Result<void> WebviewWindow::snapshot(SnapshotDone done) {
    if (!alive() || view_ == nullptr) return std::unexpected(window_gone_error(label_));
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &snapshot_finished, new SnapshotDone(std::move(done)));
    return {};
}

}  // namespace orlavo::framework::gtk
