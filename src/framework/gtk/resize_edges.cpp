/*
 * Gives a borderless webview window hidden resize edges. Motion and press handlers on the webview
 * map the pointer's root coordinates into the toplevel's frame. They ask resize_edge_at which
 * edge, if any, lies within the border, then set the matching cursor or start the window manager's
 * resize drag. Returning TRUE keeps the event from the page; returning FALSE lets it through.
 */
#include "framework/gtk/resize_edges.hpp"

namespace orlavo::framework::gtk {

namespace {

// Named cursors, one per edge; any other edge value gets "default".
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        case GDK_WINDOW_EDGE_EAST: return "e-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    }
    return "default";
}

// The edge under an event's root coordinates, against the toplevel's allocation.
std::optional<GdkWindowEdge> edge_under(GtkWidget* view, double x_root, double y_root) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    GdkWindow* gdk = gtk_widget_get_window(toplevel);
    // There are no edges for a toplevel without a GDK window or one that is not resizable.
    if (!gdk || !gtk_window_get_resizable(GTK_WINDOW(toplevel))) return std::nullopt;
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gdk, &origin_x, &origin_y);
    return resize_edge_at(x_root - origin_x, y_root - origin_y, gtk_widget_get_allocated_width(toplevel),
                          gtk_widget_get_allocated_height(toplevel));
}

// The webview sets its own cursor as the page asks; near an edge this one is set and the move kept from the
// page, and away from the edges the page's cursor comes back with the next move it sees.
gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer) {
    GdkWindow* gdk = gtk_widget_get_window(view);
    if (!gdk) return FALSE;
    // Motion with the first button held is never treated as an edge, so it passes on to the page
    // with the cursor unchanged.
    const auto edge = (event->state & GDK_BUTTON1_MASK) ? std::nullopt : edge_under(view, event->x_root, event->y_root);
    if (!edge) return FALSE;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(*edge));
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
    return TRUE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer) {
    // Only a single press of button 1 can resize; double or triple presses and other buttons go to
    // the page.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    const auto edge = edge_under(view, event->x_root, event->y_root);
    if (!edge) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(view)), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;  // the page never sees a press that resizes
}

}  // namespace

// Corners win over sides. With width 800, height 600 and border 6: (3,3) is north-west, (400,3) is
// north, (797,300) is east, and (400,300) is none. Points outside the rectangle are none. When a
// side is shorter than twice the border, a point can be both west and east, and the west corners
// are checked first.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, double width, double height, double border) {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    const bool west = x < border;
    const bool east = x >= width - border;
    const bool north = y < border;
    const bool south = y >= height - border;
    if (north && west) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (north && east) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (south && west) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (south && east) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (north) return GDK_WINDOW_EDGE_NORTH;
    if (south) return GDK_WINDOW_EDGE_SOUTH;
    if (west) return GDK_WINDOW_EDGE_WEST;
    if (east) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

void attach_resize_edges(GtkWindow*, GtkWidget* view) {
    // Adds motion and press events to the view's mask so the handlers receive them; the handlers
    // need no user data.
    gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
}

}  // namespace orlavo::framework::gtk
