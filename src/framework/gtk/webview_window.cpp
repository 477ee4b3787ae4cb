/*
 * Implements a native webview window on GTK and WebKitGTK. build() creates a content manager
 * holding the framework's page bridge script and the caller's scripts, a webview on the shared web
 * context, and a GTK window that stacks an optional menu bar above the page area. GTK and WebKit
 * signals reach static handlers that recover the object from their data pointer, hold it with
 * shared_from_this while the host reacts, and turn them into window events, load events and page
 * calls. Page calls arrive as script messages and are answered through held replies; each commit
 * starts a new document generation, and answers or event listeners of an older generation are
 * dropped. release() drops every native reference, either from the destroy signal or from the
 * destructor, and the object must be owned by a shared_ptr before any signal fires.
 */
#include "framework/gtk/webview_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/gtk/gtk_backend.hpp"
#include "framework/gtk/monitors.hpp"
#include "framework/gtk/page_channel.hpp"
#include "framework/gtk/resize_edges.hpp"
#include "framework/gtk/web_context.hpp"
#include "framework/page/ipc_script.hpp"
#include "framework/window.hpp"

namespace orlavo::framework::gtk {

namespace {

// Fallback inner size in logical pixels when the options give none.
constexpr double kDefaultWidth = 800;
constexpr double kDefaultHeight = 600;

// Injected into the top frame only, at document start, so it runs before any of the page's own
// scripts; no allow or block lists are given.
WebKitUserScript* top_frame_script(const std::string& source) {
    return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// Maps 0–255 channels to GDK's 0–1 range; e.g. 128 becomes about 0.502.
GdkRGBA to_gdk(const Rgba& color) {
    return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

Result<void> gone(const std::string& label) { return std::unexpected(window_gone_error(label)); }

// The error returned by start_dragging whenever no usable held press is found.
constexpr std::string_view kNoButtonHeld = "no mouse button is held to move the window with";

}  // namespace

WebviewWindow::WebviewWindow(GtkBackend& backend, std::shared_ptr<WindowHost> host, std::string label)
    : backend_(backend), host_(std::move(host)), label_(std::move(label)) {}

WebviewWindow::~WebviewWindow() {
    // Normally the widgets are gone already (destroy() or the exit); this covers a window dropped early.
    if (window_ != nullptr && backend_.on_loop_thread()) {
        // Disconnected before the widget is destroyed so on_destroy and the other handlers cannot
        // run on an object that is being torn down.
        g_signal_handlers_disconnect_by_data(window_, this);
        if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
        if (content_ != nullptr) g_signal_handlers_disconnect_by_data(content_, this);
        // Copied because release() sets window_ to null, yet the widget itself still has to be
        // destroyed afterwards.
        GtkWidget* window = window_;
        release();
        gtk_widget_destroy(window);
    }
}

Result<void> WebviewWindow::build(const WindowOptions& options) {
    // Made first because the bridge script embeds it and read_page_call checks every incoming
    // message against it.
    page_key_ = new_page_key();
    content_ = webkit_user_content_manager_new();
    // The signal detail limits this handler to replies-expected messages sent to
    // kMessageHandlerName.
    g_signal_connect(content_, ("script-message-with-reply-received::" + std::string(kMessageHandlerName)).c_str(),
                     G_CALLBACK(&WebviewWindow::on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kMessageHandlerName.data(),
                                                                                nullptr)) {
        // Dropped and reset so release() later finds no content manager to unregister from.
        g_object_unref(content_);
        content_ = nullptr;
        return std::unexpected(std::string("cannot register the page message handler"));
    }
    // The framework's page-side object comes first, so every later script can use it.
    std::vector<std::string> scripts{page::ipc_script(page_transport(page_key_))};
    for (const auto& script : options.init_scripts) scripts.push_back(script.source);
    // Scripts are added in order; the content manager keeps its own reference, so each local one
    // is released right away.
    for (const auto& source : scripts) {
        WebKitUserScript* script = top_frame_script(source);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }

    WebKitSettings* settings = webkit_settings_new();
    if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
    // The view is created through the shared context so it joins the related-view chain; it keeps
    // its own reference to the settings.
    view_ = backend_.web_context().new_web_view(content_, settings);
    g_object_unref(settings);
    // Sinks the floating reference so view_ stays owned by this object while GTK containers add
    // and drop theirs; release() gives this reference back.
    g_object_ref_sink(view_);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_decorated(window, options.decorations);
    resizable_ = options.resizable;
    gtk_window_set_resizable(window, options.resizable);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
    // Skipping the taskbar also hides the window from pagers.
    gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
    gtk_window_set_accept_focus(window, options.focusable);
    // Focus on map is asked for only when the window is both meant to be focused and able to take
    // focus.
    gtk_window_set_focus_on_map(window, options.focused && options.focusable);
    always_on_top_ = options.always_on_top;
    gtk_window_set_keep_above(window, options.always_on_top);
    if (options.visible_on_all_workspaces) gtk_window_stick(window);
    // Uses the screen's RGBA visual when there is one, and app-paintable stops GTK from filling
    // the window's background.
    if (options.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
            gtk_widget_set_visual(window_, visual);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
    }

    LogicalSize size = options.inner_size.value_or(LogicalSize{kDefaultWidth, kDefaultHeight});
    gtk_window_set_default_size(window, static_cast<int>(std::lround(size.width)),
                                static_cast<int>(std::lround(size.height)));
    // A fixed-size window pins the view's size request to the same size; set_size repeats this
    // whenever the window is not resizable.
    if (!options.resizable) fix_size(size.width, size.height);
    if (options.min_inner_size) {
        // Only the minimum is hinted; GDK_HINT_MIN_SIZE tells GTK to ignore the other fields.
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
        hints.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // Centres in the primary monitor's work area; e.g. area x 0 width 1920 and window width 800
    // give x 560. Without a primary monitor the area is the window's own size at the origin, so it
    // lands at 0,0.
    if (options.center) {
        LogicalRect area{0, 0, size.width, size.height};
        if (auto monitor = primary_monitor_of(gdk_display_get_default())) area = logical_work_area(*monitor);
        gtk_window_move(window, static_cast<int>(std::lround(area.x + (area.width - size.width) / 2)),
                        static_cast<int>(std::lround(area.y + (area.height - size.height) / 2)));
    } else if (options.position) {
        gtk_window_move(window, static_cast<int>(std::lround(options.position->x)),
                        static_cast<int>(std::lround(options.position->y)));
    }
    // An explicit webview colour wins over transparency; a transparent window without one gets a
    // fully clear webview.
    if (options.webview_background_color) {
        GdkRGBA color = to_gdk(*options.webview_background_color);
        webkit_web_view_set_background_color(view_, &color);
    } else if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    // page_area_ holds the view and takes the background colour; box_ holds page_area_ packed at
    // the end and, when present, the menu bar at its start.
    page_area_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(page_area_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    paint_page_area(options.background_color);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(box_), page_area_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    // The accelerator group is shared with the menu builder so menu shortcuts work in this window;
    // release() drops it.
    accel_group_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accel_group_);
    menu_actions_.accel_group = accel_group_;
    // The callbacks capture this directly; they run from items of this window's own menu bar.
    menu_actions_.on_item = [this](const std::string& id) { menu_item_chosen(id); };
    menu_actions_.on_standard = [this](PredefinedRole role) { run_standard(role); };
    // The result is discarded: a failed menu leaves the window without a bar.
    if (options.menu) (void)set_menu(options.menu);

    // Every handler takes this as its data, which lets release() and the destructor remove them
    // all with one call per object.
    g_signal_connect(window_, "delete-event", G_CALLBACK(&WebviewWindow::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&WebviewWindow::on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&WebviewWindow::on_configure), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(&WebviewWindow::on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(&WebviewWindow::on_focus_out), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebviewWindow::on_window_state), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebviewWindow::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebviewWindow::on_load_changed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&WebviewWindow::on_uri_changed), this);
    // Before the press recorder: a press on an edge resizes and is neither recorded nor seen by the page.
    if (!options.decorations && options.resizable) attach_resize_edges(window, GTK_WIDGET(view_));
    // Records presses for start_dragging; it must see the press before the page's message asking
    // to drag arrives.
    g_signal_connect(view_, "button-press-event", G_CALLBACK(&WebviewWindow::on_button_press), this);

    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(page_area_);
    gtk_widget_show(box_);
    if (options.visible) {
        gtk_widget_show(window_);
        if (options.focused && options.focusable) gtk_window_present(window);
    } else {
        // A hidden window is still realized, so it has a native surface for positions, input
        // shapes and dragging.
        gtk_widget_realize(window_);
    }
    // Loading starts only after the load and policy handlers are connected, so the first page's
    // events are seen.
    webkit_web_view_load_uri(view_, options.url.c_str());
    return {};
}

// ---- signals -------------------------------------------------------------------------------------------

gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    auto keep = self->shared_from_this();  // the framework may drop the window while it decides
    self->host_->close_requested();
    return TRUE;  // the framework destroys the window itself unless a handler kept it open
}

void WebviewWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // Held so the host may drop its last reference in destroyed() without ending this call.
    auto keep = self->shared_from_this();
    // Released before the host is told, so the host finds the window already without widgets.
    self->release();
    // The host owns this window: holding it on would keep both alive for good.
    auto host = std::move(self->host_);
    host->destroyed();
}

gboolean WebviewWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // Configure events come in logical pixels and are reported as physical; e.g. 800×600 at scale
    // 2 becomes 1600×1200.
    double s = self->scale();
    PhysicalPosition position{static_cast<std::int32_t>(std::lround(event->x * s)),
                              static_cast<std::int32_t>(std::lround(event->y * s))};
    PhysicalSize size{static_cast<std::uint32_t>(std::lround(event->width * s)),
                      static_cast<std::uint32_t>(std::lround(event->height * s))};
    auto keep = self->shared_from_this();
    // Events are sent only when the value differs from the last one reported, so repeated
    // configure events stay silent.
    if (self->last_size_ != size) {
        self->last_size_ = size;
        auto resized = WindowEvent::resized_to(size);
        self->host_->window_event(resized);
    }
    // Checked after the resize was handled, since the host's reaction to it may have ended the
    // window.
    if (self->last_position_ != position && self->alive()) {
        self->last_position_ = position;
        auto moved = WindowEvent::moved_to(position);
        self->host_->window_event(moved);
    }
    // FALSE lets GTK carry on with its own handling of the event.
    return FALSE;
}

gboolean WebviewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // Reported only on a change; the first focus-in is reported because last_focus_ starts without
    // the value true.
    if (self->last_focus_ != true) {
        self->last_focus_ = true;
        auto keep = self->shared_from_this();
        auto event = WindowEvent::focus_changed(true);
        self->host_->window_event(event);
    }
    return FALSE;
}

gboolean WebviewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    if (self->last_focus_ == true) {
        self->last_focus_ = false;
        auto keep = self->shared_from_this();
        auto event = WindowEvent::focus_changed(false);
        self->host_->window_event(event);
    }
    return FALSE;
}

gboolean WebviewWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // minimized_ follows every state event; always_on_top_ changes only when the ABOVE bit itself
    // changed, so other state changes keep the value set by set_always_on_top.
    self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if ((event->changed_mask & GDK_WINDOW_STATE_ABOVE) != 0) {
        self->always_on_top_ = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    }
    return FALSE;
}

gboolean WebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Pages open no windows of their own; native code decides which windows exist.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Response decisions and any other kind are left to WebKit.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // WebKitGTK does not say which frame navigates, so the filter judges every navigation, frames included.
    auto keep = self->shared_from_this();
    // A navigation without a URI is refused like one the host forbids.
    if (uri == nullptr || !self->host_->navigation_allowed(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;  // the default: the navigation goes ahead
}

void WebviewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string text = uri != nullptr ? uri : "";
    auto keep = self->shared_from_this();
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Marks a load that has not yet committed, which on_load_changed and on_uri_changed
            // both consult.
            self->provisional_ = true;
            self->host_->page_load(PageLoadEvent{PageLoadEvent::Stage::started, text});
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->provisional_ = false;
            self->committed_url_ = text;
            // A new generation: callback ids of the old document no longer count, its held replies
            // are dropped, and the host learns the new number.
            ++self->generation_;
            self->replies_.drop_all();
            self->host_->document_committed(self->generation_);
            break;
        case WEBKIT_LOAD_FINISHED:
            // A load that failed before committing leaves the old document (and its URL) in place.
            if (!self->provisional_) self->committed_url_ = text;
            self->provisional_ = false;
            self->host_->page_load(PageLoadEvent{PageLoadEvent::Stage::finished, text});
            break;
    }
}

void WebviewWindow::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // While a load is under way the URI may already be the next document's; it counts from the commit.
    // Without a load this is a change inside the document (history API, fragment), same origin.
    if (webkit_web_view_is_loading(view)) return;
    const char* uri = webkit_web_view_get_uri(view);
    self->committed_url_ = uri != nullptr ? uri : "";
}

gboolean WebviewWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // Returning without holding the reply leaves the message unanswered.
    if (value == nullptr || !jsc_value_is_string(value)) return TRUE;
    // The string is newly allocated and freed once copied.
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    auto keep = self->shared_from_this();
    // The JavaScript context goes along so the held reply can later build its answer value.
    self->page_message(message, reply, jsc_value_get_context(value));
    return TRUE;
}

gboolean WebviewWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<WebviewWindow*>(data);
    // Only single presses are recorded; double- and triple-press events keep the earlier record.
    if (event->type == GDK_BUTTON_PRESS) {
        self->last_press_ = ButtonPress{event->button, static_cast<int>(std::lround(event->x_root)),
                                        static_cast<int>(std::lround(event->y_root)), event->time};
    }
    // FALSE lets the press reach the page as well.
    return FALSE;  // the page gets the press as well
}

// ---- the command bridge ----------------------------------------------------------------------------

void WebviewWindow::page_message(const std::string& text, WebKitScriptMessageReply* page_reply, JSCContext* context) {
    // A message that fails to read against page_key_ is dropped without an answer.
    auto call = read_page_call(text, page_key_);
    if (!call) return;  // cannot be answered: no trustworthy callback ids
    std::uint64_t ok = call->message.ok;
    std::uint64_t err = call->message.err;
    // Captured now so an answer that arrives after a later commit is recognised as stale and
    // dropped.
    std::uint64_t generation = generation_;
    // Held before the refusal check so refused calls are answered through the same reply.
    std::uint64_t reply_id = replies_.hold(page_reply, context);
    if (call->message.refusal) {
        // A refused call is answered at once with its err callback; the host never sees it.
        answer(generation, reply_id, err, OrderedJson(*call->message.refusal));
        return;
    }
    // The reply may run later and on any thread, so it holds only weak references; the raw backend
    // pointer is used only while backend_alive can be locked.
    std::weak_ptr<WebviewWindow> weak = weak_from_this();
    GtkBackend* backend = &backend_;
    std::weak_ptr<Backend> backend_alive = backend_.weak_from_this();
    auto reply = [weak, backend, backend_alive, generation, reply_id, ok, err](Result<OrderedJson> result) {
        // callback_answer picks the callback id and value from the result, so deliver only has to
        // pass them on.
        auto deliver = [weak, generation, reply_id, answer = page::callback_answer(ok, err, std::move(result))] {
            if (auto self = weak.lock()) self->answer(generation, reply_id, answer.callback, answer.value);
        };
        auto owner = backend_alive.lock();
        if (!owner) return;
        if (backend->on_loop_thread()) {
            deliver();
        } else {
            // Off the loop thread the answer is posted to it, since the webview is touched only
            // there.
            backend->post(std::move(deliver));
        }
    };
    host_->page_invoke(call->message.command, std::move(call->body), std::move(reply));
}

void WebviewWindow::answer(std::uint64_t generation, std::uint64_t reply_id, std::uint64_t callback,
                           const OrderedJson& value) {
    // A document that has gone may share callback ids with the one now shown: its answers are dropped (its
    // replies went with it at the commit).
    if (view_ == nullptr || generation != generation_) return;
    // The held reply is answered with the text built from callback and value.
    replies_.answer(reply_id, page::answer_text(callback, value));
}

void WebviewWindow::run_script(const std::string& script) {
    if (view_ == nullptr) return;
    // No callback is given: the result and any error of the script are ignored.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebviewWindow::deliver_event(const std::string& event, const Json& payload,
                                  std::span<const PageListener> listeners) {
    // Collects the handler and event id pairs of the listeners that belong to the current
    // document.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> targets;
    for (const auto& listener : listeners) {
        // Callback ids repeat from one document to the next: a listener of a document that has gone must
        // not reach the one now shown.
        if (listener.document != generation_) continue;
        targets.emplace_back(listener.handler_id, listener.event_id);
    }
    // Nothing is sent when no listener matches or the view is gone.
    if (targets.empty() || view_ == nullptr) return;
    call_event_function(view_, event, page::event_listeners_text(targets),
                        payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// ---- window operations -------------------------------------------------------------------------------

double WebviewWindow::scale() const {
    // GTK's integer scale factor; 1 before the window exists.
    return window_ != nullptr ? static_cast<double>(gtk_widget_get_scale_factor(window_)) : 1.0;
}

void WebviewWindow::fix_size(double width, double height) {
    // Sets the view's size request, not the window's, rounding to whole logical pixels.
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(std::lround(width)),
                                static_cast<int>(std::lround(height)));
}

// Only the page's area takes the window's colour: the menu bar above it has no background of its own, so on
// a dark window it would show the theme's dark labels on that dark colour.
void WebviewWindow::paint_page_area(const std::optional<Rgba>& background) {
    // Without a colour no provider is made and css_ stays null.
    if (!background) return;
    char css[96];
    // Colour channels print as integers and alpha as a fraction; e.g. r, g, b 30 and alpha 255
    // give "rgba(30, 30, 30, 1.000)". The longest possible rule fits well within the 96-byte
    // buffer.
    std::snprintf(css, sizeof css, "box { background-color: rgba(%u, %u, %u, %.3f); }", background->r,
                  background->g, background->b, background->a / 255.0);
    css_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css_, css, -1, nullptr);
    // The provider is added only to page_area_'s own style context, so it does not reach the menu
    // bar.
    gtk_style_context_add_provider(gtk_widget_get_style_context(page_area_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Every step checks its pointer and resets it, so a second call finds nothing left to do. The
// window widget itself is not destroyed here; callers destroy it or are already inside its
// destruction.
void WebviewWindow::release() {
    if (view_ != nullptr) {
        // The view leaves the related-view chain first, so no later view is related to it; there
        // may be no context to tell.
        if (WebContext* context = backend_.existing_web_context()) context->forget_web_view(view_);
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_unref(view_);
        view_ = nullptr;
    }
    // Pending page replies are dropped with the view they belong to.
    replies_.drop_all();
    if (content_ != nullptr) {
        g_signal_handlers_disconnect_by_data(content_, this);
        webkit_user_content_manager_unregister_script_message_handler(content_, kMessageHandlerName.data());
        g_object_unref(content_);
        content_ = nullptr;
    }
    if (css_ != nullptr) {
        g_object_unref(css_);
        css_ = nullptr;
    }
    if (accel_group_ != nullptr) {
        g_object_unref(accel_group_);
        accel_group_ = nullptr;
    }
    // These widgets belong to the window and hold no reference here, so they are only forgotten.
    box_ = nullptr;
    page_area_ = nullptr;
    menu_bar_ = nullptr;
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        window_ = nullptr;
    }
}

Result<void> WebviewWindow::show() {
    // Each operation below fails with the window-gone error for this label when alive() is false.
    if (!alive()) return gone(label_);
    gtk_widget_show(window_);
    return {};
}

Result<void> WebviewWindow::hide() {
    if (!alive()) return gone(label_);
    gtk_widget_hide(window_);
    return {};
}

Result<void> WebviewWindow::set_focus() {
    if (!alive()) return gone(label_);
    // Presenting raises the window and asks for focus.
    gtk_window_present(GTK_WINDOW(window_));
    return {};
}

Result<void> WebviewWindow::minimize() {
    if (!alive()) return gone(label_);
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
}

Result<void> WebviewWindow::unminimize() {
    if (!alive()) return gone(label_);
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
}

Result<bool> WebviewWindow::is_visible() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    return gtk_widget_get_visible(window_) != FALSE;
}

Result<void> WebviewWindow::set_always_on_top(bool on) {
    if (!alive()) return gone(label_);
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    // Cached for is_always_on_top; on_window_state updates it when the window manager changes the
    // bit.
    always_on_top_ = on;
    return {};
}

Result<bool> WebviewWindow::is_always_on_top() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    return always_on_top_;
}

Result<void> WebviewWindow::set_position(const Position& position) {
    if (!alive()) return gone(label_);
    // The position is turned into physical pixels and back to GTK's logical ones; e.g. logical 100
    // at scale 2 becomes physical 200 and then 100 again.
    PhysicalPosition physical = to_physical(position, scale());
    double s = scale();
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(physical.x / s)),
                    static_cast<int>(std::lround(physical.y / s)));
    return {};
}

Result<void> WebviewWindow::set_size(const Size& size) {
    if (!alive()) return gone(label_);
    double s = scale();
    PhysicalSize physical = to_physical(size, s);
    // Each side is at least one logical pixel; e.g. a physical width of 0 becomes 1.
    double width = std::max(1.0, physical.width / s), height = std::max(1.0, physical.height / s);
    if (!resizable_) fix_size(width, height);
    gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    return {};
}

Result<PhysicalPosition> WebviewWindow::outer_position() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    GdkWindow* gdk = gtk_widget_get_window(window_);
    double s = scale();
    // Before the window has a native surface GTK's own idea of the position is used; afterwards
    // the frame extents, decorations included.
    if (gdk == nullptr) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
        return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * s)), static_cast<std::int32_t>(std::lround(y * s))};
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return PhysicalPosition{static_cast<std::int32_t>(std::lround(frame.x * s)),
                            static_cast<std::int32_t>(std::lround(frame.y * s))};
}

Result<PhysicalPosition> WebviewWindow::inner_position() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // An unrealized window has no client origin yet, so the outer position stands in.
    if (gdk == nullptr) return outer_position();
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    double s = scale();
    return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * s)), static_cast<std::int32_t>(std::lround(y * s))};
}

Result<PhysicalSize> WebviewWindow::outer_size() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // An unrealized window has no frame yet, so the inner size stands in.
    if (gdk == nullptr) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    double s = scale();
    return PhysicalSize{static_cast<std::uint32_t>(std::lround(frame.width * s)),
                        static_cast<std::uint32_t>(std::lround(frame.height * s))};
}

Result<PhysicalSize> WebviewWindow::inner_size() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    int width = 0, height = 0;
    // GTK reports the size in logical pixels; it is scaled to physical ones.
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    double s = scale();
    return PhysicalSize{static_cast<std::uint32_t>(std::lround(width * s)),
                        static_cast<std::uint32_t>(std::lround(height * s))};
}

Result<double> WebviewWindow::scale_factor() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    return scale();
}

Result<std::optional<Monitor>> WebviewWindow::current_monitor() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkDisplay* display = gtk_widget_get_display(window_);
    // An unrealized window is placed on the primary monitor; a realized one with no monitor gives
    // an empty result.
    if (gdk == nullptr) return primary_monitor_of(display);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    if (monitor == nullptr) return std::optional<Monitor>();
    return std::optional<Monitor>(to_monitor(monitor, 0));
}

Result<std::string> WebviewWindow::url() {
    if (!alive()) return std::unexpected(window_gone_error(label_));
    // The URL of the committed document, not the webview's live URI, which may already point to a
    // load in progress.
    return committed_url_;
}

Result<void> WebviewWindow::navigate(const std::string& url) {
    if (!alive()) return gone(label_);
    webkit_web_view_load_uri(view_, url.c_str());
    return {};
}

Result<void> WebviewWindow::eval(const std::string& script, const ScriptTrace&) {
    if (!alive()) return gone(label_);
    // The trace is ignored and the script's result is not returned.
    run_script(script);
    return {};
}

Result<void> WebviewWindow::start_dragging() {
    if (!alive()) return gone(label_);
    // The window manager takes over the press that is going on: it needs that press's button, place and
    // time, which only the webview's own event carries (the page's message comes later, outside any event).
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
    // Buttons outside 1–5 are refused because only those have modifier masks.
    if (gdk == nullptr || pointer == nullptr || !last_press_ || last_press_->button < 1 || last_press_->button > 5) {
        return std::unexpected(std::string(kNoButtonHeld));
    }
    GdkModifierType held{};
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &held);
    // The press's button must still be down; e.g. button 3 gives GDK_BUTTON1_MASK shifted twice,
    // which is GDK_BUTTON3_MASK.
    if ((held & (GDK_BUTTON1_MASK << (last_press_->button - 1))) == 0) return std::unexpected(std::string(kNoButtonHeld));
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_->button), last_press_->root_x,
                               last_press_->root_y, last_press_->time);
    return {};
}

Result<void> WebviewWindow::set_ignore_cursor_events(bool ignore) {
    if (!alive()) return gone(label_);
    // Realized first so a hidden window also has a native surface to shape.
    gtk_widget_realize(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr) return std::unexpected(std::string("the window has no native surface"));
    if (ignore) {
        // An empty input shape lets every click fall through the window; a null region restores
        // the default shape.
        cairo_region_t* empty = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
        cairo_region_destroy(empty);
    } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
    return {};
}

Result<void> WebviewWindow::set_title(const std::string& title) {
    if (!alive()) return gone(label_);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return {};
}

Result<void> WebviewWindow::set_menu(const std::optional<Menu>& menu) {
    if (!alive()) return gone(label_);
    // The whole bar is replaced; destroying the old items also drops their accelerators.
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
    if (!menu) return {};
    menu_bar_ = gtk_menu_bar_new();
    // Items report through menu_actions_, which reach menu_item_chosen and run_standard.
    append_menu_entries(GTK_MENU_SHELL(menu_bar_), menu->entries, &menu_actions_);
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    // Moved to the front of box_ so the bar sits above the page area.
    gtk_box_reorder_child(GTK_BOX(box_), menu_bar_, 0);
    gtk_widget_show_all(menu_bar_);
    return {};
}

void WebviewWindow::menu_item_chosen(const std::string& id) {
    auto keep = shared_from_this();  // the application's handler may close this window
    // There may be no backend host, and then the choice goes nowhere.
    if (BackendHost* host = backend_.host()) host->menu_event(MenuEvent{id});
}

void WebviewWindow::run_standard(PredefinedRole role) {
    if (!alive()) return;
    auto keep = shared_from_this();
    // Editing commands focus the view first and do nothing once the view is released.
    auto edit = [this](const char* command) {
        if (view_ == nullptr) return;
        // The command acts on the page's focused frame, as a typed shortcut would.
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        webkit_web_view_execute_editing_command(view_, command);
    };
    switch (role) {
        case PredefinedRole::undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
        case PredefinedRole::redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
        case PredefinedRole::cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
        case PredefinedRole::copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
        case PredefinedRole::paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
        case PredefinedRole::select_all: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        case PredefinedRole::minimize:
            gtk_window_iconify(GTK_WINDOW(window_));
            return;
        case PredefinedRole::maximize:
            // The maximize role toggles: a maximized window is restored, any other is maximized.
            if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
                gtk_window_unmaximize(GTK_WINDOW(window_));
            } else {
                gtk_window_maximize(GTK_WINDOW(window_));
            }
            return;
        case PredefinedRole::close_window:
            // As the window's close button: the framework's close protocol decides.
            host_->close_requested();
            return;
    }
}

void WebviewWindow::destroy() {
    // Does nothing once the window has been released.
    if (window_ != nullptr) gtk_widget_destroy(window_);  // "destroy" releases and tells the host
}

}  // namespace orlavo::framework::gtk
