/*
 * Builds the application's single WebKit web context: a persistent or ephemeral website data
 * store, the document-viewer cache model, and the app scheme, registered as secure, whose requests
 * are answered from the configuration's embedded assets. Webviews are made through new_web_view,
 * which relates each new view to the oldest living one, and forget_web_view takes a view out of
 * that chain as it goes. serve_app_request runs as WebKit's scheme callback with the WebContext
 * itself as its data.
 */
#include "framework/gtk/web_context.hpp"

#include <algorithm>
#include <string>

#include "framework/gtk/page_channel.hpp"
#include "framework/types.hpp"
#include "util/url.hpp"

namespace orlavo::framework::gtk {

namespace {

// Joins base, the application identifier and "webview"; e.g. base "/home/u/.local/share" and
// identifier "notes" give "/home/u/.local/share/notes/webview". A null app or an empty identifier
// falls back to the fixed name "orlavo".
std::string data_folder(const char* base, const Context* app) {
    std::string name = app != nullptr && !app->identifier.empty() ? app->identifier : std::string("orlavo");
    gchar* path = g_build_filename(base, name.c_str(), "webview", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

// Finishes the request with a G_IO_ERROR_NOT_FOUND error carrying the message.
void fail_request(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

// An ephemeral context keeps no website data on disk; otherwise data and cache go to separate
// folders under the user's data and cache directories.
WebContext::WebContext(const Context* app, bool ephemeral) : app_(app) {
    if (ephemeral) {
        context_ = webkit_web_context_new_ephemeral();
    } else {
        std::string data = data_folder(g_get_user_data_dir(), app);
        std::string cache = data_folder(g_get_user_cache_dir(), app);
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        // The context keeps its own reference to the manager, so the local one is dropped here.
        g_object_unref(manager);
    }
    // The pages are local and few: no memory cache, which keeps the web process small.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    std::string scheme(kAppScheme);
    // No destroy notify is passed, so nothing is freed when the registration ends; the WebContext
    // must still exist whenever a request reaches the callback.
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &WebContext::serve_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // A secure scheme lets its pages count as a secure context, as https pages do.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

WebContext::~WebContext() {
    if (context_ != nullptr) g_object_unref(context_);
}

WebKitWebView* WebContext::new_web_view(WebKitUserContentManager* content, WebKitSettings* settings) {
    GObject* object = nullptr;
    // The first view is put on the context directly; every later one is related to the oldest
    // living view, which puts it on the same context and in the same web process.
    if (views_.empty()) {
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", settings, nullptr));
    } else {
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views_.front(), "user-content-manager",
                                       content, "settings", settings, nullptr));
    }
    auto* view = WEBKIT_WEB_VIEW(object);
    // Views are appended, so front() stays the oldest one still alive after earlier ones are
    // forgotten.
    views_.push_back(view);
    return view;
}

// Removes every entry equal to view; an unknown view leaves the list unchanged.
void WebContext::forget_web_view(WebKitWebView* view) { std::erase(views_, view); }

void WebContext::serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto url = util::parse_url(uri != nullptr ? uri : "");
    // Only URLs that parse and whose host is kAppHost are served; anything else fails as not an
    // embedded page.
    if (!url || url->host != std::string(kAppHost)) {
        fail_request(request, "not an embedded page");
        return;
    }
    // An empty path or "/" maps to "/index.html"; any other path, e.g. "/css/a.css", is looked up
    // as given.
    std::string path = url->path.empty() || url->path == "/" ? std::string("/index.html") : url->path;
    std::optional<std::string> body;
    // With no configuration body stays empty, so every request fails below.
    if (self->app_ != nullptr) body = load_asset(*self->app_, path);
    if (!body) {
        fail_request(request, "no embedded page " + path);
        return;
    }
    auto size = static_cast<gint64>(body->size());
    // g_bytes_new copies the data, so the body string may go when the function returns; the stream
    // keeps its own reference to the bytes.
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    // The content type is chosen from the path's extension, not from the body.
    webkit_uri_scheme_response_set_content_type(response, std::string(asset_mime_type(path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace orlavo::framework::gtk
