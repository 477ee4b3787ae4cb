#pragma once
// The application as the service's pages meet it: a local token in backend::Runtime, the application's own
// dispatcher and origin guard, a Shell whose control port is the test server's, and the capability
// "backend-origin" for that port.

#include <cstdint>
#include <string>

#include "gtk/support/gtk_app.hpp"

namespace orlavo::gtk_testing {

GtkApp::Configure bridge_configuration(std::uint16_t port, std::string token);

// The window "main" on the URL with the bridge script and a filter that keeps it on the URL's origin.
framework::Result<framework::Window> open_main_window(GtkApp& app, const std::string& url);

}  // namespace orlavo::gtk_testing
