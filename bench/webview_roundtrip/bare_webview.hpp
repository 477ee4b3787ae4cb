#pragma once
// The bare reference for the page-call round trip: a plain GTK window with a WebKitGTK webview of its own web
// context, a reply-carrying script message handler that answers every message at once with a fixed string,
// and on demand a second window showing the splash page as the application has it at start: the splash's view
// shares the measured view's web process and is told to settle once its page has loaded. The splash's files are
// served from a folder under the scheme the application uses, so both show the same bytes under the same kind
// of origin. No framework code is involved. Every WebKit call runs on the toolkit thread through `post`.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/types.hpp"

namespace orlavo::bench {

struct BareSizes {
    int width = 0;  // the measured window
    int height = 0;
    int splash_width = 0;
    int splash_height = 0;
};

class BareWebview {
public:
    using Post = std::function<bool(std::function<void()>)>;
    // Arrival times of the messages are handed to `on_message` on the toolkit thread. The splash is
    // "<scheme>://localhost/index.html" with the files of `pages_folder`.
    BareWebview(Post post, std::function<void()> on_message, BareSizes sizes, std::string scheme,
                std::string pages_folder);
    ~BareWebview();
    BareWebview(const BareWebview&) = delete;
    BareWebview& operator=(const BareWebview&) = delete;

    // Opens the window on `url` (the page defines window.roundTrips(count)); false when it does not load.
    bool open(const std::string& url);
    void set_visible(bool visible);
    // Opens the splash window; true once its page has loaded and its wave was told to settle.
    bool show_splash();
    void close_splash();
    // Runs the async function body `script` in the splash's page: its value when it is a boolean, else false.
    bool splash_says(const std::string& script);
    // "main=WxH splash=WxH" (the splash's "none" when it is closed): the windows' sizes as GTK has them.
    std::string window_sizes();
    // Runs window.roundTrips(count) to its end; an error text when it fails.
    framework::Result<void> round_trips(int count, std::chrono::seconds timeout);

    struct Parts;

private:
    Post post_;
    std::shared_ptr<Parts> parts_;
};

// The page for the bare reference: `count` calls in a row through the handler "bare".
extern const char* const kBarePage;

}  // namespace orlavo::bench
