// The bare reference for memory: a plain GTK + WebKitGTK program that opens the windows a launch of the
// application opens, in the same order and sizes, with the same pages, and nothing else.
//
//   bare_webview_page MAIN_URL PAGES_FOLDER WIDTH HEIGHT SPLASH_WIDTH SPLASH_HEIGHT
//
// The splash (PAGES_FOLDER's index.html under the scheme "orlavo", undecorated, centred) is shown first. Once
// its page has loaded, the main window is built hidden on MAIN_URL in a view related to the splash's (one web
// process for both) and the splash's wave is told to settle. Once the main page has loaded, the main window is
// shown and the splash closed, and the program prints the windows' sizes ("windows splash=WxH main=WxH") and
// "ready". It runs until its standard input closes; it
// ends with status 1 when it is not ready within 90 s. The web context keeps only a document viewer's caches,
// as the application's does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview_common/folder_scheme.hpp"

namespace {

struct Launch {
    std::string main_url;
    int width = 0;
    int height = 0;
    GtkWidget* splash_window = nullptr;
    WebKitWebView* splash_view = nullptr;
    GtkWidget* main_window = nullptr;
    bool ready = false;
};

GtkWidget* window_with(WebKitWebView* view, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return window;
}

void on_main_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* launch = static_cast<Launch*>(data);
    if (event != WEBKIT_LOAD_FINISHED || launch->ready) return;
    launch->ready = true;
    gtk_widget_show_all(launch->main_window);
    int sizes[4] = {};
    gtk_window_get_size(GTK_WINDOW(launch->splash_window), &sizes[0], &sizes[1]);
    gtk_window_get_size(GTK_WINDOW(launch->main_window), &sizes[2], &sizes[3]);
    gtk_widget_destroy(launch->splash_window);
    launch->splash_window = nullptr;
    std::printf("windows splash=%dx%d main=%dx%d\n", sizes[0], sizes[1], sizes[2], sizes[3]);
    std::puts("ready");
    std::fflush(stdout);
}

void on_splash_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* launch = static_cast<Launch*>(data);
    if (event != WEBKIT_LOAD_FINISHED || launch->main_window != nullptr) return;
    auto* main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
    launch->main_window = window_with(main_view, launch->width, launch->height);
    g_signal_connect(main_view, "load-changed", G_CALLBACK(on_main_load), launch);
    webkit_web_view_load_uri(main_view, launch->main_url.c_str());
    static constexpr char kSettle[] = "window.dispatchEvent(new Event('orlavo-splash-settle'));";
    webkit_web_view_evaluate_javascript(view, kSettle, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
    char buffer[256];
    if (fread(buffer, 1, sizeof buffer, stdin) == 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

gboolean on_too_late(gpointer data) {
    if (!static_cast<Launch*>(data)->ready) std::exit(1);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: bare_webview_page MAIN_URL PAGES_FOLDER WIDTH HEIGHT SPLASH_WIDTH SPLASH_HEIGHT\n", stderr);
        return 2;
    }
    gtk_init(&argc, &argv);
    Launch launch{argv[1], std::atoi(argv[3]), std::atoi(argv[4])};
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    orlavo::bench::serve_folder(context, "orlavo", argv[2]);

    launch.splash_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    launch.splash_window = window_with(launch.splash_view, std::atoi(argv[5]), std::atoi(argv[6]));
    gtk_window_set_decorated(GTK_WINDOW(launch.splash_window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(launch.splash_window), FALSE);
    gtk_window_set_position(GTK_WINDOW(launch.splash_window), GTK_WIN_POS_CENTER);
    g_signal_connect(launch.splash_view, "load-changed", G_CALLBACK(on_splash_load), &launch);
    gtk_widget_show_all(launch.splash_window);
    webkit_web_view_load_uri(launch.splash_view, "orlavo://localhost/index.html");

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
    g_timeout_add_seconds(90, on_too_late, &launch);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
