/*
 * Runs the GTK 3 and WebKitGTK backend. create starts GTK on X11; run_loop turns the default GLib
 * main context until quit; post lets any thread queue tasks that a single idle source drains on
 * the loop thread. on_loop builds on post: it hands a task a one-shot completion and waits on a
 * future with a time-out, which is how evaluate, snapshot, menu_bar, activate_menu_item and
 * press_accelerator reach the loop from other threads. The backend holds its windows only through
 * weak pointers and makes the web context on first use, dropping both when the loop ends. The
 * exported C entry point at the end is what the module loader looks up.
 */
#include "framework/gtk/gtk_backend.hpp"

#include <future>
#include <mutex>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/backend_select.hpp"
#include "framework/gtk/menu_widgets.hpp"
#include "framework/gtk/monitors.hpp"
#include "framework/gtk/tray_indicator.hpp"
#include "framework/gtk/web_context.hpp"
#include "framework/gtk/webview_window.hpp"
#include "framework/gtk/window_icons.hpp"
#include "framework/window.hpp"

namespace orlavo::framework::gtk {

namespace {

// Straight RGBA from a cairo ARGB32 surface (premultiplied, native-endian words).
Image image_from_surface(cairo_surface_t* surface) {
    // Flushes pending drawing so the pixel data read below is current.
    cairo_surface_flush(surface);
    Image image;
    image.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    image.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    // The stride can exceed width*4, so rows are addressed by stride and pixels by x within the
    // row.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Each pixel is read as a native-order word, so argb >> 24 is alpha whatever the byte
            // order in memory.
            std::uint32_t argb = row[x];
            unsigned a = argb >> 24, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
            // Undoes premultiplication; alpha 0 and 255 need no change, and 0 would divide by
            // zero. Example: a=128 with stored r=64 gives 64*255/128 = 127.
            if (a != 0 && a != 255) {
                r = r * 255 / a;
                g = g * 255 / a;
                b = b * 255 / a;
            }
            // The output is tightly packed at width*4 bytes per row, unlike the source.
            auto* out = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out[0] = static_cast<std::uint8_t>(r);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(b);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

// Goes through the value's JSON text: undefined, a failed conversion and unparsable text all
// become null; passing false to parse makes it return a discarded value instead of throwing.
Json json_from_value(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value)) return nullptr;
    gchar* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return nullptr;
    Json out = Json::parse(text, nullptr, false);
    g_free(text);
    return out.is_discarded() ? Json(nullptr) : out;
}

// The one-shot completion that on_loop hands to a task; the task itself or a WebKit callback calls
// it with the answer.
template <class T>
using Done = std::function<void(Result<T>)>;

// What an asynchronous WebKit call carries to its completion.
template <class T>
struct AsyncCall {
    // Heap-allocated when a WebKit call starts and deleted by its finish callback, which takes it
    // into a unique_ptr.
    Done<T> done;
};

// Takes ownership of the GError: copies its message, or the fallback when it is null, and frees
// it, so callers never free it themselves.
std::string take_error(GError* error, std::string_view fallback) {
    std::string message = error != nullptr ? error->message : std::string(fallback);
    if (error != nullptr) g_error_free(error);
    return message;
}

}  // namespace

// ---- creation and the loop ---------------------------------------------------------------------------

GtkBackend::GtkBackend(GtkBackendOptions options) : options_(std::move(options)) {}

Result<std::shared_ptr<GtkBackend>> GtkBackend::create(GtkBackendOptions options) {
    // X11 only, also in a Wayland session (through XWayland): moving windows, keeping them above and reading
    // the pointer need it. Chosen through GDK rather than GDK_BACKEND, so the processes that the
    // application starts (the browser, the service) keep the user's own setting. Once per process: GDK
    // keeps a copy of the list and never frees the one that a second call replaces.
    static std::once_flag x11_only;
    std::call_once(x11_only, [] { gdk_set_allowed_backends("x11"); });
    // Set before gtk_init_check so GTK opens that display, and processes started later inherit it
    // through the environment.
    if (options.display) g_setenv("DISPLAY", options.display->c_str(), TRUE);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        // The message names the DISPLAY that was tried, empty when unset.
        return std::unexpected("cannot open the X display \"" + std::string(display != nullptr ? display : "") + "\"");
    }
    // Plain new because the constructor is private and make_shared cannot reach it.
    auto backend = std::shared_ptr<GtkBackend>(new GtkBackend(std::move(options)));
    GdkDisplay* display = gdk_display_get_default();
    // Read once after init; display_name returns this copy.
    backend->display_name_ = display != nullptr ? gdk_display_get_name(display) : "";
    return backend;
}

// Removes a pending drain source so GLib never calls drain_queue with a pointer to a destroyed
// backend.
GtkBackend::~GtkBackend() {
    std::lock_guard lock(loop_mutex_);
    if (drain_source_ != 0) g_source_remove(drain_source_);
    drain_source_ = 0;
}

void GtkBackend::attach(BackendHost& host) {
    host_ = &host;
    // Window icons default to the application's icons only when the host has a context.
    if (const Context* context = host.app_context()) set_default_window_icons(*context);
}

std::string GtkBackend::display_name() const { return display_name_; }

// Made on first use on the loop thread, with the host's context once attached, else none; run_loop
// resets it when the loop ends.
WebContext& GtkBackend::web_context() {
    if (!web_context_) {
        web_context_ = std::make_unique<WebContext>(host_ != nullptr ? host_->app_context() : nullptr, options_.ephemeral);
    }
    return *web_context_;
}

// Must run on the thread that called create. running_ and loop_thread_ are set before on_started,
// so on_loop_thread is already true inside it.
void GtkBackend::run_loop(const std::function<void()>& on_started) {
    loop_thread_ = std::this_thread::get_id();
    running_.store(true);
    on_started();
    while (!quit_.load()) g_main_context_iteration(nullptr, TRUE);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(loop_mutex_);
        // Set under the same lock post takes, so from here post refuses every task.
        ended_ = true;
        dropped.swap(queue_);
        if (drain_source_ != 0) g_source_remove(drain_source_);
        drain_source_ = 0;
    }
    dropped.clear();  // broken promises tell their waiters that no answer will come
    // Windows the framework did not close (an exit without its exit event) go now, on this thread.
    for (auto& weak : windows_) {
        if (auto window = weak.lock()) window->destroy();
    }
    windows_.clear();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    web_context_.reset();
    running_.store(false);
}

// Any thread. At most one idle source is pending: the first post after a drain adds it, later ones
// only append. Example: three posts before the loop turns give one source that runs all three in
// order.
bool GtkBackend::post(std::function<void()> task) {
    std::lock_guard lock(loop_mutex_);
    if (ended_) return false;
    queue_.push_back(std::move(task));
    if (drain_source_ == 0) drain_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBackend::drain_queue, this, nullptr);
    return true;
}

// GLib callback; G_SOURCE_REMOVE ends this source, and run_queued_tasks has already cleared
// drain_source_ so the next post adds a new one.
int GtkBackend::drain_queue(void* self) {
    static_cast<GtkBackend*>(self)->run_queued_tasks();
    return G_SOURCE_REMOVE;
}

// Swaps the queue out under the lock and runs it outside, so a task may call post without
// deadlock; tasks posted meanwhile go to a new batch with a new source.
void GtkBackend::run_queued_tasks() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(loop_mutex_);
        batch.swap(queue_);
        drain_source_ = 0;
    }
    for (auto& task : batch) {
        if (quit_.load()) break;  // the rest is dropped with the batch
        task();
    }
}

// Any thread; only sets the flag and wakes the loop, which stops after its current iteration.
void GtkBackend::quit() {
    quit_.store(true);
    g_main_context_wakeup(nullptr);
}

// False before run_loop starts and after it returns, even on the loop thread.
bool GtkBackend::on_loop_thread() const { return running_.load() && loop_thread_ == std::this_thread::get_id(); }

// answered makes done one-shot: the first result reaches the promise and any later call, such as a
// WebKit callback after an early error, is ignored.
template <class T>
Result<T> GtkBackend::on_loop(std::function<void(Done<T>)> fn, std::chrono::milliseconds timeout) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Done<T> done = [promise, answered](Result<T> result) {
        if (!answered->exchange(true)) promise->set_value(std::move(result));
    };
    // On the loop thread fn runs at once, and only an answer given synchronously, like a missing
    // window, can be returned.
    if (on_loop_thread()) {
        fn(done);
        // An answer that needs the loop to turn cannot come while this thread waits here.
        if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return std::unexpected(std::string("the answer needs the event loop; ask from another thread"));
        }
        return future.get();
    }
    // From here only the task (and whatever it hands `done` to) holds the promise, so a task or an answer
    // dropped because the loop ended breaks it and the wait below ends at once.
    auto task = [fn = std::move(fn), done = std::move(done)] { fn(done); };
    // Drops this frame's reference, leaving the promise only in done's captures.
    promise.reset();
    if (!post(std::move(task))) return std::unexpected(std::string("the event loop has ended"));
    // On a time-out the task stays queued or its callback pending; its later answer goes to a
    // promise nobody reads.
    if (future.wait_for(timeout) != std::future_status::ready) {
        return std::unexpected(std::string("the event loop did not answer in time"));
    }
    try {
        // get throws future_error when every holder of the promise was destroyed without
        // answering.
        return future.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the event loop ended before it answered"));
    }
}

// ---- windows -------------------------------------------------------------------------------------------

Result<std::shared_ptr<NativeWindow>> GtkBackend::create_window(const WindowOptions& options,
                                                               std::shared_ptr<WindowHost> host) {
    // A failed build returns its error and the window is never recorded.
    auto window = std::make_shared<WebviewWindow>(*this, std::move(host), options.label);
    if (auto built = window->build(options); !built) return std::unexpected(built.error());
    // Prunes expired and no-longer-alive entries at each creation, so the list does not grow with
    // closed windows.
    std::erase_if(windows_, [](const std::weak_ptr<WebviewWindow>& w) {
        auto locked = w.lock();
        return !locked || !locked->alive();
    });
    windows_.push_back(window);
    return std::shared_ptr<NativeWindow>(window);
}

// Searches newest first, so among live windows with the same label the most recently created wins.
std::shared_ptr<WebviewWindow> GtkBackend::find_window(std::string_view label) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        auto window = it->lock();
        if (window && window->alive() && window->label() == label) return window;
    }
    return nullptr;
}

std::optional<Monitor> GtkBackend::primary_monitor() { return primary_monitor_of(gdk_display_get_default()); }

std::vector<Monitor> GtkBackend::monitors() { return monitors_of(gdk_display_get_default()); }

Result<void> GtkBackend::set_app_menu(const std::optional<Menu>&) {
    return std::unexpected(std::string("the application menu is not available in the GTK backend yet"));
}

Result<std::shared_ptr<NativeTray>> GtkBackend::create_tray(const TrayIconOptions& options,
                                                            std::function<void(const MenuEvent&)> on_menu) {
    return make_tray_indicator(options, std::move(on_menu));
}

// ---- dialogs and the opener -----------------------------------------------------------------------------

namespace {

struct DialogAnswer {
    std::function<void(bool)> on_answer;
};

// Takes the callback out and frees its box before destroying the dialog; any response other than
// OK, including closing the dialog, answers false.
void on_dialog_response(GtkDialog* dialog, int response, gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    auto on_answer = std::move(answer->on_answer);
    delete answer;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (on_answer) on_answer(response == GTK_RESPONSE_OK);
}

// Every kind other than warning and error shows as information.
GtkMessageType message_type(DialogKind kind) {
    switch (kind) {
        case DialogKind::warning: return GTK_MESSAGE_WARNING;
        case DialogKind::error: return GTK_MESSAGE_ERROR;
        default: return GTK_MESSAGE_INFO;
    }
}

}  // namespace

// Returns at once: the dialog has no parent, stays above other windows and answers through
// on_answer. The message goes through "%s", so percent signs in it are shown as typed.
void GtkBackend::show_dialog(const MessageDialog& dialog, std::function<void(bool)> on_answer) {
    GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(dialog.kind),
                                               GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    if (dialog.cancel_label) gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    // The DialogAnswer is freed in on_dialog_response.
    g_signal_connect(widget, "response", G_CALLBACK(on_dialog_response), new DialogAnswer{std::move(on_answer)});
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_widget_show(widget);
}

Result<void> GtkBackend::open_url(const std::string& url) {
    GError* error = nullptr;
    // \"no handler\" is the message when GIO fails without setting an error.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        return std::unexpected("cannot open the link: " + take_error(error, "no handler"));
    }
    return {};
}

// ---- for tests and tools ----------------------------------------------------------------------------

WebKitWebView* GtkBackend::web_view_of(const std::string& label) const {
    auto window = find_window(label);
    return window ? window->web_view() : nullptr;
}

Result<Json> GtkBackend::evaluate(std::string label, std::string script, std::chrono::milliseconds timeout) {
    return on_loop<Json>(
        [this, label = std::move(label), script = std::move(script)](Done<Json> done) {
            WebKitWebView* view = web_view_of(label);
            // A missing window answers at once, also when called on the loop thread.
            if (view == nullptr) return done(std::unexpected(window_gone_error(label)));
            // Capture-less, so it converts to the plain C callback WebKit wants; the AsyncCall in
            // the user data carries done and is freed here whatever the outcome.
            auto finish = [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<AsyncCall<Json>> call(static_cast<AsyncCall<Json>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) return call->done(std::unexpected(take_error(error, "the script failed")));
                Json json = json_from_value(value);
                g_object_unref(value);
                call->done(std::move(json));
            };
            // The length is passed, so the script needs no terminating zero; the nulls mean no
            // arguments, no world name, no source URI and no cancellable.
            webkit_web_view_call_async_javascript_function(view, script.data(), static_cast<gssize>(script.size()),
                                                           nullptr, nullptr, nullptr, nullptr, finish,
                                                           new AsyncCall<Json>{done});
        },
        timeout);
}

// Captures only the visible region of the webview, turned into straight RGBA by
// image_from_surface.
Result<Image> GtkBackend::snapshot(std::string label, std::chrono::milliseconds timeout) {
    return on_loop<Image>(
        [this, label = std::move(label)](Done<Image> done) {
            WebKitWebView* view = web_view_of(label);
            if (view == nullptr) return done(std::unexpected(window_gone_error(label)));
            auto finish = [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<AsyncCall<Image>> call(static_cast<AsyncCall<Image>*>(data));
                GError* error = nullptr;
                // The surface is owned here and destroyed once its pixels are copied.
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (surface == nullptr) return call->done(std::unexpected(take_error(error, "no snapshot")));
                Image image = image_from_surface(surface);
                cairo_surface_destroy(surface);
                call->done(std::move(image));
            };
            webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                         finish, new AsyncCall<Image>{done});
        },
        timeout);
}

namespace {

// Declared ahead because items and shells recurse into each other through submenus.
Json menu_shell_json(GtkMenuShell* shell);

// Separators become {"separator": true}; any other item reports its label text, the first visible
// accelerator found, its sensitivity and, through recursion, its submenu as children.
Json menu_item_json(GtkWidget* widget) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) return Json{{"separator", true}};
    Json out = Json::object();
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    out["label"] = child != nullptr && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
    // The shortcut bound to the item (what its accelerator label shows and the keyboard triggers).
    std::string accelerator;
    GList* closures = gtk_widget_list_accel_closures(widget);
    for (GList* it = closures; it != nullptr && accelerator.empty(); it = it->next) {
        auto* closure = static_cast<GClosure*>(it->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        // gtk_accel_group_find walks the group's keys; this predicate picks the key bound to this
        // item's closure.
        auto same = [](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean { return candidate == wanted; };
        GtkAccelKey* key = group != nullptr ? gtk_accel_group_find(group, same, closure) : nullptr;
        // Keys bound without GTK_ACCEL_VISIBLE are skipped, so only shortcuts the item shows are
        // reported.
        if (key != nullptr && (key->accel_flags & GTK_ACCEL_VISIBLE) != 0) {
            gchar* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
            accelerator = name;
            g_free(name);
        }
    }
    // Only the list is freed; the closures belong to the widget.
    g_list_free(closures);
    out["accelerator"] = accelerator;
    out["enabled"] = gtk_widget_get_sensitive(widget) != FALSE;
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) out["children"] = menu_shell_json(GTK_MENU_SHELL(sub));
    return out;
}

// Children come in container order, the order in which GTK shows them.
Json menu_shell_json(GtkMenuShell* shell) {
    Json items = Json::array();
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = children; it != nullptr; it = it->next) items.push_back(menu_item_json(GTK_WIDGET(it->data)));
    g_list_free(children);
    return items;
}

// The item of the shell whose shown label is `text`, else null.
GtkWidget* item_labelled(GtkMenuShell* shell, const std::string& text) {
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    // Stops at the first match, so with repeated labels the earliest item wins.
    for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
        if (child != nullptr && GTK_IS_LABEL(child) && text == gtk_label_get_text(GTK_LABEL(child))) {
            found = GTK_WIDGET(it->data);
        }
    }
    g_list_free(children);
    return found;
}

}  // namespace

// height is the bar's allocated height and webviewTop the webview's allocated y, so a caller can
// check that the bar sits above the page.
Result<Json> GtkBackend::menu_bar(std::string label, std::chrono::milliseconds timeout) {
    return on_loop<Json>(
        [this, label = std::move(label)](Done<Json> done) {
            auto window = find_window(label);
            if (!window) return done(std::unexpected(window_gone_error(label)));
            GtkWidget* bar = window->menu_bar();
            if (bar == nullptr) return done(Json(nullptr));
            GtkAllocation bar_area{}, view_area{};
            gtk_widget_get_allocation(bar, &bar_area);
            gtk_widget_get_allocation(GTK_WIDGET(window->web_view()), &view_area);
            done(Json{{"shown", gtk_widget_get_mapped(bar) != FALSE},
                      {"height", bar_area.height},
                      {"webviewTop", view_area.y},
                      {"items", menu_shell_json(GTK_MENU_SHELL(bar))}});
        },
        timeout);
}

Result<void> GtkBackend::activate_menu_item(std::string label, std::vector<std::string> path,
                                            std::chrono::milliseconds timeout) {
    return on_loop<void>(
        [this, label = std::move(label), path = std::move(path)](Done<void> done) {
            auto window = find_window(label);
            if (!window) return done(std::unexpected(window_gone_error(label)));
            GtkWidget* shell = window->menu_bar();
            GtkWidget* item = nullptr;
            // Each text is looked up in the current shell, which then moves to that item's
            // submenu. Example: {"File", "Open"} finds File in the bar, then Open in File's
            // submenu; a path going past an item without a submenu fails at the next text.
            for (const auto& text : path) {
                if (shell == nullptr) return done(std::unexpected("no menu holds \"" + text + "\""));
                item = item_labelled(GTK_MENU_SHELL(shell), text);
                if (item == nullptr) return done(std::unexpected("no menu item \"" + text + "\""));
                shell = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            }
            // Reached only with an empty path.
            if (item == nullptr) return done(std::unexpected(std::string("no menu item given")));
            // Emits activate as a click does, so its handlers run before done answers.
            gtk_menu_item_activate(GTK_MENU_ITEM(item));
            done({});
        },
        timeout);
}

Result<void> GtkBackend::press_accelerator(std::string label, std::string accelerator,
                                           std::chrono::milliseconds timeout) {
    // Parsing and the GTK key conversion run on the calling thread, so a bad accelerator fails
    // without touching the loop.
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    guint key = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator(*parsed, &key, &modifiers)) return std::unexpected("no key for " + accelerator);
    return on_loop<void>(
        [this, label = std::move(label), key, modifiers](Done<void> done) {
            auto window = find_window(label);
            if (!window) return done(std::unexpected(window_gone_error(label)));
            GdkWindow* surface = gtk_widget_get_window(window->toplevel());
            if (surface == nullptr || !gdk_window_is_viewable(surface)) {
                return done(std::unexpected("the window \"" + label + "\" is not shown"));
            }
            GdkDisplay* display = gdk_window_get_display(surface);
            GdkKeymap* keymap = gdk_keymap_get_for_display(display);
            GdkKeymapKey* entries = nullptr;
            gint count = 0;
            // The keyval must come from some key of the keyboard, because the events carry a
            // hardware keycode.
            if (!gdk_keymap_get_entries_for_keyval(keymap, key, &entries, &count) || count == 0) {
                g_free(entries);
                return done(std::unexpected(std::string("no key of the keyboard gives that key")));
            }
            // The first entry is used, and its group goes into the events as well.
            guint keycode = entries[0].keycode;
            gint group = entries[0].group;
            g_free(entries);
            guint keyval = key;
            // keyval starts as the requested key and is recomputed with the modifiers applied, as
            // that key pressed with them would give.
            gdk_keymap_translate_keyboard_state(keymap, keycode, modifiers, group, &keyval, nullptr, nullptr, nullptr);
            GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
            // A press then a release, each a fresh event.
            for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
                GdkEvent* event = gdk_event_new(type);
                // The event holds its own reference to the window, released by gdk_event_free
                // together with its string.
                event->key.window = GDK_WINDOW(g_object_ref(surface));
                event->key.send_event = TRUE;
                event->key.time = GDK_CURRENT_TIME;
                event->key.state = modifiers;
                event->key.keyval = keyval;
                event->key.hardware_keycode = static_cast<guint16>(keycode);
                event->key.group = static_cast<guint8>(group);
                event->key.string = g_strdup("");
                if (keyboard != nullptr) gdk_event_set_device(event, keyboard);
                // gdk_event_put queues a copy, so the local event is freed right after.
                gdk_event_put(event);
                gdk_event_free(event);
            }
            // Answers once both are queued; GTK handles them on a later turn of the loop, after
            // on_loop has returned.
            done({});
        },
        timeout);
}

// Wraps create's result as the generic Backend pointer the selector expects.
Result<std::shared_ptr<Backend>> make_gtk_backend(GtkBackendOptions options) {
    auto backend = GtkBackend::create(std::move(options));
    if (!backend) return std::unexpected(backend.error());
    return std::shared_ptr<Backend>(std::move(*backend));
}

}  // namespace orlavo::framework::gtk

// C linkage and default visibility keep the name unmangled and exported, so the loader finds it
// under kGtkModuleEntry; it fills the caller's result from default options.
extern "C" __attribute__((visibility("default"))) void orlavo_make_gtk_backend(
    orlavo::framework::Result<std::shared_ptr<orlavo::framework::Backend>>* made) {
    *made = orlavo::framework::gtk::make_gtk_backend({});
}
