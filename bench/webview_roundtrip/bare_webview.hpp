#pragma once
// The bare reference for the page-call round trip: a plain GTK window with a WebKitGTK webview of its own web
// context, a reply-carrying script message handler that answers every message at once with a fixed string,
// and optionally a second window showing the splash page. No framework code is involved. Every WebKit call
// runs on the toolkit thread through `post`.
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
    // Opens or closes the second window with the splash page (a file URL).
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
