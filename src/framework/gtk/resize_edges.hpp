#pragma once
// Invisible resize edges for a borderless resizable window: near an edge or a corner the pointer takes the
// resize cursor and a press of the first button starts the window manager's resize for that edge. Every other
// press and move goes on to the page. Event-loop thread only.

#include <optional>

#include <gtk/gtk.h>

namespace orlavo::framework::gtk {

// How far from the window's border (logical pixels) a press resizes instead of reaching the page.
inline constexpr double kResizeBorder = 6;

// The edge or corner under a point of a width x height window (window coordinates), or none inside it.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, double width, double height,
                                            double border = kResizeBorder);

// Connects the edges to the webview that fills `window`; they live as long as the widgets.
void attach_resize_edges(GtkWindow* window, GtkWidget* view);

}  // namespace orlavo::framework::gtk
