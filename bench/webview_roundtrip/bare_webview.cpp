#include "bare_webview.hpp"

#include <future>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orlavo::bench {

const char* const kBarePage = R"(<!doctype html>
<html><body><p>round trip</p><script>
  window.roundTrips = async (count) => {
    for (let i = 0; i < count; i++) await window.webkit.messageHandlers.bare.postMessage('{"cmd":"local_credential"}');
    return true;
  };
</script></body></html>)";

struct BareWebview::Parts {
    std::function<void()> on_message;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* splash_window = nullptr;
    std::shared_ptr<std::promise<void>> splash_loaded;  // kept until the splash's page has loaded

    ~Parts() {
        if (splash_window != nullptr) gtk_widget_destroy(splash_window);
        if (window != nullptr) gtk_widget_destroy(window);
        if (content != nullptr) g_object_unref(content);
        if (context != nullptr) g_object_unref(context);
    }
};

namespace {

using Parts = BareWebview::Parts;

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Parts*>(data)->on_message();
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "[1,\"token\"]");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

GtkWidget* window_with(WebKitWebView* view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    return window;
}

void on_splash_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* parts = static_cast<Parts*>(data);
    if (event != WEBKIT_LOAD_FINISHED || !parts->splash_loaded) return;
    static constexpr std::string_view kSettle = "window.dispatchEvent(new Event('orlavo-splash-settle'));";
    webkit_web_view_evaluate_javascript(view, kSettle.data(), static_cast<gssize>(kSettle.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    parts->splash_loaded->set_value();
    parts->splash_loaded.reset();
}

struct Call {
    std::promise<bool> done;
};

void on_called(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    bool yes = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    call->done.set_value(yes);
    delete call;
}

}  // namespace

BareWebview::BareWebview(Post post, std::function<void()> on_message)
    : post_(std::move(post)), parts_(std::make_shared<Parts>()) {
    parts_->on_message = std::move(on_message);
}

BareWebview::~BareWebview() {
    auto gone = std::make_shared<std::promise<void>>();
    auto future = gone->get_future();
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
            parts->content = webkit_user_content_manager_new();
            g_signal_connect(parts->content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                             parts.get());
            webkit_user_content_manager_register_script_message_handler_with_reply(parts->content, "bare", nullptr);
            parts->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts->context,
                                                       "user-content-manager", parts->content, nullptr));
            parts->window = window_with(parts->view);
            webkit_web_view_load_uri(parts->view, url.c_str());
            opened->set_value();
        })) {
        return false;
    }
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (round_trips(0, std::chrono::seconds(5))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool BareWebview::show_splash(const std::string& url) {
    auto loaded = std::make_shared<std::promise<void>>();
    auto future = loaded->get_future();
    if (!post_([parts = parts_, url, loaded] {
            if (parts->splash_window != nullptr) {
                loaded->set_value();
                return;
            }
            parts->splash_loaded = loaded;
            gtk_widget_hide(parts->window);
            // A related view, as the application's windows are: one web process for both pages.
            auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parts->view, nullptr));
            g_signal_connect(view, "load-changed", G_CALLBACK(on_splash_load), parts.get());
            parts->splash_window = window_with(view);
            webkit_web_view_load_uri(view, url.c_str());
        })) {
        return false;
    }
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

void BareWebview::close_splash() {
    auto closed = std::make_shared<std::promise<void>>();
    auto future = closed->get_future();
    if (post_([parts = parts_, closed] {
            if (parts->splash_window != nullptr) {
                gtk_widget_destroy(parts->splash_window);
                gtk_widget_show(parts->window);
            }
            parts->splash_window = nullptr;
            parts->splash_loaded.reset();
            closed->set_value();
        })) {
        future.wait_for(std::chrono::seconds(10));
    }
}

framework::Result<void> BareWebview::round_trips(int count, std::chrono::seconds timeout) {
    auto* call = new Call;
    auto future = call->done.get_future();
    if (!post_([parts = parts_, call, count] {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int32(count));
            static constexpr std::string_view kBody =
                "if (typeof window.roundTrips !== 'function') return false; return await window.roundTrips(count);";
            webkit_web_view_call_async_javascript_function(parts->view, kBody.data(), static_cast<gssize>(kBody.size()),
                                                           g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
                                                           on_called, call);
        })) {
        delete call;
        return std::unexpected(std::string("the loop has ended"));
    }
    if (future.wait_for(timeout) != std::future_status::ready) return std::unexpected(std::string("no answer in time"));
    if (!future.get()) return std::unexpected(std::string("the page did not run the round trips"));
    return {};
}

}  // namespace orlavo::bench
