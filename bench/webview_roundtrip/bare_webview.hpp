#pragma once
// The bare reference for the page-call round trip: a plain GTK window with a WebKitGTK webview of its own web
// context, a reply-carrying script message handler that answers every message at once with a fixed string,
// and optionally a second window showing the splash page as the application has it at start: the splash's
// view shares the measured view's web process, its wave is settled once its page has loaded, and the
// measured window is hidden meanwhile. No framework code is involved. Every WebKit call runs on the toolkit
// thread through `post`.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/types.hpp"

namespace orlavo::bench {

class BareWebview {
public:
    using Post = std::function<bool(std::function<void()>)>;
    // Arrival times of the messages are handed to `on_message` on the toolkit thread.
    BareWebview(Post post, std::function<void()> on_message);
    ~BareWebview();
    BareWebview(const BareWebview&) = delete;
    BareWebview& operator=(const BareWebview&) = delete;

    // Opens the window on `url` (the page defines window.roundTrips(count)); false when it does not load.
    bool open(const std::string& url);
    // Hides the window and opens the second one with the splash page (a file URL); true once that page has
    // loaded and its wave was told to settle. close_splash closes it and shows the window again.
    bool show_splash(const std::string& url);
    void close_splash();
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
