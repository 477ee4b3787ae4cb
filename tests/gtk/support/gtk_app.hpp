#pragma once
// An application on the real GTK backend under the process's Xvfb server. The event loop runs on the process's
// toolkit thread, which also starts GTK and builds the application (GTK and WebKit want one thread for all of
// it); the test acts from its own thread through the application handle and the backend's evaluate/snapshot.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "framework/app.hpp"
#include "framework/gtk/gtk_backend.hpp"

namespace orlavo::gtk_testing {

using namespace std::chrono_literals;

// True under ThreadSanitizer, whose reports on GLib's and WebKit's uninstrumented threads are noise.
bool thread_sanitizer();

class GtkApp {
public:
    using Configure = std::function<void(framework::Builder&)>;

    GtkApp(framework::Context context, Configure configure = {});
    ~GtkApp();  // exits with code 0 and joins the loop (bounded)

    // Empty when the application started; else why not (no X server, build error).
    const std::string& failure() const { return failure_; }
    framework::AppHandle& app() { return handle_; }
    framework::gtk::GtkBackend& backend() { return *backend_; }

    // Polls the script (an async function body) in the window until it returns true.
    bool wait_for(const std::string& label, const std::string& script, std::chrono::milliseconds timeout = 10s);
    // The script's value once wait_for-style polling gets an answer that is not null.
    framework::Result<framework::Json> value(const std::string& label, const std::string& script,
                                             std::chrono::milliseconds timeout = 10s);

private:
    std::shared_ptr<framework::gtk::GtkBackend> backend_;
    framework::AppHandle handle_;
    std::string failure_;
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
};

// Writes the image as a PNG file (through ImageMagick's convert); false when it cannot.
bool write_png(const framework::Image& image, const std::string& path);
// True when some pixel differs from the first one.
bool has_detail(const framework::Image& image);
// A screen grab of the whole X display with ImageMagick's import; false when it fails.
bool grab_screen(const std::string& display, const std::string& path);

}  // namespace orlavo::gtk_testing
