#pragma once
// The replies that a webview's pages wait for. A page's call arrives with WebKit's reply object; it is held
// here, on the loop thread only, under a number that the call's answer carries back, so no WebKit object
// ever travels to (or is released on) another thread. An answer goes back as a value (a string), never as
// script. Dropping a reply without answering leaves the page's call unanswered, as for a document that has
// gone.

#include <cstdint>
#include <string>
#include <unordered_map>

#include <webkit2/webkit2.h>

namespace orlavo::framework::gtk {

class PendingReplies {
public:
    PendingReplies() = default;
    PendingReplies(const PendingReplies&) = delete;
    PendingReplies& operator=(const PendingReplies&) = delete;
    ~PendingReplies();

    // Keeps `reply` (a reference of its own) and the context to make the answer's value in; the number
    // to answer it by.
    std::uint64_t hold(WebKitScriptMessageReply* reply, JSCContext* context);
    // Hands `text` back to the page as the reply's value and forgets the reply; false when it is not held
    // (answered already, or dropped).
    bool answer(std::uint64_t id, const std::string& text);
    // Forgets every reply unanswered (their document has gone, or the webview).
    void drop_all();
    std::size_t size() const { return replies_.size(); }

private:
    struct Held {
        WebKitScriptMessageReply* reply = nullptr;
        JSCContext* context = nullptr;
    };
    static void release(Held& held);

    std::unordered_map<std::uint64_t, Held> replies_;
    std::uint64_t next_id_ = 1;
};

}  // namespace orlavo::framework::gtk
