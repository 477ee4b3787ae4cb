/*
 * Every GTK and WebKit step runs in a lambda handed to `post` for the toolkit thread, while the
 * calling thread waits on a promise's future with a timeout. The shared Parts holds all the WebKit
 * objects, and each posted lambda keeps a copy of it so the objects outlive the caller's wait.
 * open builds the context, content manager, view and window, then polls round_trips(0) until the
 * page answers. show_splash adds a related view whose first finished load fulfils a promise.
 * call_in runs async script functions and hands their boolean back through a heap Call that its
 * completion callback frees.
 */
#include "bare_webview.hpp"

#include <future>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview_common/folder_scheme.hpp"

namespace orlavo::bench {

// roundTrips awaits each postMessage before sending the next, so `count` messages go strictly one
// after another, and it resolves to true so call_in's boolean check passes.
const char* const kBarePage = R"(<!doctype html>
<html><body><p>round trip</p><script>
  window.roundTrips = async (count) => {
    for (let i = 0; i < count; i++) await window.webkit.messageHandlers.bare.postMessage('{"cmd":"local_credential"}');
    return true;
  };
</script></body></html>)";

// Owned through a shared_ptr by the BareWebview and by every posted lambda; its fields are only
// touched inside posted tasks.
struct BareWebview::Parts {
    std::function<void()> on_message;
    BareSizes sizes;
    std::string scheme;
    std::string pages_folder;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* splash_window = nullptr;
    WebKitWebView* splash_view = nullptr;
    std::shared_ptr<std::promise<void>> splash_loaded;  // kept until the splash's page has loaded

    // The splash window is destroyed before the main one. The context and content manager were
    // created here and are released here; each view goes with the window that holds it.
    ~Parts() {
        if (splash_window != nullptr) gtk_widget_destroy(splash_window);
        if (window != nullptr) gtk_widget_destroy(window);
        if (content != nullptr) g_object_unref(content);
        if (context != nullptr) g_object_unref(context);
    }
};

namespace {

using Parts = BareWebview::Parts;

// The callback runs before the reply is built, so the recorded time comes before the answer. Every
// message gets the same fixed string, and returning TRUE marks the message as answered.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Parts*>(data)->on_message();
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "[1,\"token\"]");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// Only a default size is set; GTK reports the size the window actually got through window_sizes.
GtkWidget* window_with(WebKitWebView* view, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return window;
}

void on_splash_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    // Ignores events other than a finished load, and any load after the first, since splash_loaded
    // is reset below. Without that, a second set_value on the same promise would throw.
    if (event != WEBKIT_LOAD_FINISHED || !parts->splash_loaded) return;
    static constexpr std::string_view kSettle = "window.dispatchEvent(new Event('orlavo-splash-settle'));";
    // No callback is given, so the promise is fulfilled without waiting for the script to run.
    webkit_web_view_evaluate_javascript(view, kSettle.data(), static_cast<gssize>(kSettle.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    parts->splash_loaded->set_value();
    parts->splash_loaded.reset();
}

// Kept on the heap because the completion callback can run after call_in has timed out and
// returned; whoever fulfils the promise deletes it.
struct Call {
    std::promise<bool> done;
};

void on_called(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Only a boolean true counts as yes; an error, no value or a non-boolean all yield false.
    bool yes = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    call->done.set_value(yes);
    delete call;
}

// Runs the async function body in the view that `pick` chooses (with `count` as its argument) and waits for
// its boolean value; nothing when no answer came in time.
std::optional<bool> call_in(const BareWebview::Post& post, std::shared_ptr<Parts> parts,
                            WebKitWebView* Parts::*pick, std::string body, int count, std::chrono::seconds timeout) {
    auto* call = new Call;
    auto future = call->done.get_future();
    // The view is read through the member pointer inside the task, so it reflects the toolkit
    // thread's current state, for example a splash that has since closed.
    if (!post([parts = std::move(parts), pick, body = std::move(body), call, count] {
            WebKitWebView* view = parts.get()->*pick;
            // With no view, such as a closed splash, the call answers false at once instead of
            // timing out.
            if (view == nullptr) {
                call->done.set_value(false);
                delete call;
                return;
            }
            // The dictionary key "count" becomes the name of the function body's parameter.
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int32(count));
            webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                           g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
                                                           on_called, call);
        })) {
        // The task was refused and will never run, so the Call is freed here.
        delete call;
        return std::nullopt;
    }
    // After a timeout the Call stays alive until on_called frees it; fulfilling a promise whose
    // future was dropped is harmless.
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}

}  // namespace

// Only stores the settings; no WebKit object exists until open runs.
BareWebview::BareWebview(Post post, std::function<void()> on_message, BareSizes sizes, std::string scheme,
                         std::string pages_folder)
    : post_(std::move(post)), parts_(std::make_shared<Parts>()) {
    parts_->on_message = std::move(on_message);
    parts_->sizes = sizes;
    parts_->scheme = std::move(scheme);
    parts_->pages_folder = std::move(pages_folder);
}

BareWebview::~BareWebview() {
    auto gone = std::make_shared<std::promise<void>>();
    auto future = gone->get_future();
    // The last copy of the Parts is moved into a task, so the widgets are released on the toolkit
    // thread once earlier tasks drop theirs.
    if (post_([parts = std::move(parts_), gone]() mutable {
            parts.reset();
            gone->set_value();
        })) {
        future.wait_for(std::chrono::seconds(10));
    }
}

bool BareWebview::open(const std::string& url) {
    auto opened = std::make_shared<std::promise<void>>();
    auto future = opened->get_future();
    if (!post_([parts = parts_, url, opened] {
            parts->context = webkit_web_context_new();
            serve_folder(parts->context, parts->scheme, parts->pages_folder);
            parts->content = webkit_user_content_manager_new();
            g_signal_connect(parts->content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                             parts.get());
            webkit_user_content_manager_register_script_message_handler_with_reply(parts->content, "bare", nullptr);
            parts->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts->context,
                                                       "user-content-manager", parts->content, nullptr));
            parts->window = window_with(parts->view, parts->sizes.width, parts->sizes.height);
            gtk_widget_show_all(parts->window);
            webkit_web_view_load_uri(parts->view, url.c_str());
            opened->set_value();
        })) {
        return false;
    }
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    // A count of 0 sends no messages but returns true only once the page has defined roundTrips.
    // Tries run for up to 60 s, each waiting up to 5 s, with 25 ms between them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (round_trips(0, std::chrono::seconds(5))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void BareWebview::set_visible(bool visible) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    if (post_([parts = parts_, visible, done] {
            if (visible) gtk_widget_show(parts->window);
            else gtk_widget_hide(parts->window);
            done->set_value();
        })) {
        future.wait_for(std::chrono::seconds(10));
    }
}

// If a splash already exists, the call reports success at once without loading it again.
bool BareWebview::show_splash() {
    auto loaded = std::make_shared<std::promise<void>>();
    auto future = loaded->get_future();
    if (!post_([parts = parts_, loaded] {
            if (parts->splash_window != nullptr) {
                loaded->set_value();
                return;
            }
            // on_splash_load fulfils this promise and then clears it.
            parts->splash_loaded = loaded;
            // A related view, as the application's windows are: one web process for both pages.
            parts->splash_view =
                WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parts->view, nullptr));
            g_signal_connect(parts->splash_view, "load-changed", G_CALLBACK(on_splash_load), parts.get());
            parts->splash_window = window_with(parts->splash_view, parts->sizes.splash_width, parts->sizes.splash_height);
            gtk_window_set_decorated(GTK_WINDOW(parts->splash_window), FALSE);
            gtk_window_set_resizable(GTK_WINDOW(parts->splash_window), FALSE);
            gtk_window_set_position(GTK_WINDOW(parts->splash_window), GTK_WIN_POS_CENTER);
            gtk_widget_show_all(parts->splash_window);
            // The page is served from pages_folder through the scheme registered on the context in
            // open.
            webkit_web_view_load_uri(parts->splash_view, (parts->scheme + "://localhost/index.html").c_str());
        })) {
        return false;
    }
    // Gives the splash's page up to 30 s to finish its first load.
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

void BareWebview::close_splash() {
    auto closed = std::make_shared<std::promise<void>>();
    auto future = closed->get_future();
    if (post_([parts = parts_, closed] {
            if (parts->splash_window != nullptr) gtk_widget_destroy(parts->splash_window);
            parts->splash_window = nullptr;
            parts->splash_view = nullptr;
            // Dropping the promise means a show_splash still waiting is never fulfilled and times
            // out.
            parts->splash_loaded.reset();
            closed->set_value();
        })) {
        future.wait_for(std::chrono::seconds(10));
    }
}

std::string BareWebview::window_sizes() {
    auto sizes = std::make_shared<std::promise<std::string>>();
    auto future = sizes->get_future();
    if (!post_([parts = parts_, sizes] {
            auto size_of = [](GtkWidget* window) {
                if (window == nullptr) return std::string("none");
                int width = 0, height = 0;
                gtk_window_get_size(GTK_WINDOW(window), &width, &height);
                return std::to_string(width) + "x" + std::to_string(height);
            };
            sizes->set_value("main=" + size_of(parts->window) + " splash=" + size_of(parts->splash_window));
        })) {
        return "";
    }
    // Returns an empty string when the task is refused or gets no answer within 10 s.
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : "";
}

bool BareWebview::splash_says(const std::string& script) {
    // The splash's script receives count 0 and has 5 s to answer; no answer reads as false.
    return call_in(post_, parts_, &Parts::splash_view, script, 0, std::chrono::seconds(5)).value_or(false);
}

framework::Result<void> BareWebview::round_trips(int count, std::chrono::seconds timeout) {
    static constexpr std::string_view kBody =
        "if (typeof window.roundTrips !== 'function') return false; return await window.roundTrips(count);";
    auto done = call_in(post_, parts_, &Parts::view, std::string(kBody), count, timeout);
    // The two errors tell a timeout apart from a page that ran but did not return true.
    if (!done) return std::unexpected(std::string("no answer in time"));
    if (!*done) return std::unexpected(std::string("the page did not run the round trips"));
    return {};
}

}  // namespace orlavo::bench
