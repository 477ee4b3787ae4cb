#include <gtk/gtk.h>

#include "framework/gtk/gtk_backend.hpp"

namespace orlavo::framework::gtk {

// The seat's pointer with its button and modifier masks. On X11 this asks the server, so it holds wherever the
// pointer is, also over another program's window. Wayland has no such global query, which is one reason the
// application runs on X11.
Result<PointerState> GtkBackend::pointer_state() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    GdkModifierType mask{};
    gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
    return PointerState{.left_button = (mask & GDK_BUTTON1_MASK) != 0, .alt = (mask & GDK_MOD1_MASK) != 0};
}

}  // namespace orlavo::framework::gtk
