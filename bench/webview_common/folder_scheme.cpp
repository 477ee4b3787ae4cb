/*
 * Serves a folder's files for a WebKitGTK custom URI scheme. serve_folder registers serve as the
 * scheme's handler, with a heap copy of the folder path as its data that WebKit's destroy notify
 * deletes, and marks the scheme secure. For each request, serve maps the path to a file under the
 * folder, reads it whole and answers 200 with a type taken from the extension, or finishes the
 * request with an error.
 */
#include "folder_scheme.hpp"

#include <string_view>

namespace orlavo::bench {

namespace {

// Suffix match in table order; for example "/a.woff2" gives font/woff2, and any extension not
// listed gives application/octet-stream.
const char* content_type(std::string_view path) {
    static constexpr std::pair<std::string_view, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}};
    for (const auto& [extension, type] : kTypes) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& folder = *static_cast<const std::string*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    // Both an empty path and "/" map to the folder's index.html.
    if (path.empty() || path == "/") path = "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // Any path containing ".." is refused before reading, so a request cannot name files above the
    // folder; in that case error is still null, so a not-found error is created before finishing.
    if (path.find("..") != std::string::npos ||
        !g_file_get_contents((folder + path).c_str(), &contents, &length, &error)) {
        if (error == nullptr) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new_take takes ownership of contents, and the stream keeps its own reference, so the
    // local references can be dropped right after use.
    GBytes* bytes = g_bytes_new_take(contents, length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type(path));
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void serve_folder(WebKitWebContext* context, const std::string& scheme, const std::string& folder) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new std::string(folder),
                                           [](gpointer data) { delete static_cast<std::string*>(data); });
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

}  // namespace orlavo::bench
