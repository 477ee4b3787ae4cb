#pragma once
// The one WebKitWebContext of the application: its website data, the "orlavo" scheme that serves the
// embedded pages, and the related-view chain that keeps every webview in one web process.

#include <vector>

#include <webkit2/webkit2.h>

#include "framework/context.hpp"

namespace orlavo::framework::gtk {

class WebContext {
public:
    // app: the configuration whose asset table the scheme serves (may be null: every request fails).
    WebContext(const Context* app, bool ephemeral);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* get() const { return context_; }

    // A new webview on this context with its own content manager and settings, related to a living
    // webview of the application so that it shares that view's web process.
    WebKitWebView* new_web_view(WebKitUserContentManager* content, WebKitSettings* settings);
    // The view is being destroyed: it no longer serves as the related view.
    void forget_web_view(WebKitWebView* view);

private:
    static void serve_app_request(WebKitURISchemeRequest* request, gpointer self);

    const Context* app_;
    WebKitWebContext* context_ = nullptr;
    std::vector<WebKitWebView*> views_;  // living views, oldest first
};

}  // namespace orlavo::framework::gtk
