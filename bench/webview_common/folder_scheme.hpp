#pragma once
// For the bare references: serves the files of a folder under a custom URI scheme of a WebKitGTK web context,
// registered as secure, as a plain WebKitGTK program would show the pages it ships. Pages of the folder are
// reached as <scheme>://<any host>/<path>; "/" is "/index.html". Only GTK and WebKitGTK are used here.

#include <string>

#include <webkit2/webkit2.h>

namespace orlavo::bench {

void serve_folder(WebKitWebContext* context, const std::string& scheme, const std::string& folder);

}  // namespace orlavo::bench
