/*
 * Reads each configured icon image, decodes its bytes as PNG through a GdkPixbuf loader, and gives
 * the decoded pixbufs to GTK as the default window icon list. Images that fail to load or decode
 * are skipped without error.
 */
#include "framework/gtk/window_icons.hpp"

#include <gtk/gtk.h>

namespace orlavo::framework::gtk {

namespace {

GdkPixbuf* decode_png(const std::string& data) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data()), data.size(), nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;  // also after a failed write
    // A pixbuf is used only when both the write and the close succeeded; the loader owns it, so it
    // gets its own reference before the loader is released.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

std::size_t set_default_window_icons(const Context& context) {
    GList* images = nullptr;
    for (const auto& image : context.icon_images) {
        auto data = load_icon_image(context, image.path);
        if (!data) continue;
        if (GdkPixbuf* pixbuf = decode_png(*data)) images = g_list_append(images, pixbuf);
    }
    // Counted before the list is freed; with nothing decoded GTK's default icons are left as they
    // were and 0 is returned.
    const std::size_t count = g_list_length(images);
    if (images != nullptr) gtk_window_set_default_icon_list(images);  // takes its own references
    // Drops this function's reference on each pixbuf along with the list.
    g_list_free_full(images, g_object_unref);
    return count;
}

}  // namespace orlavo::framework::gtk
