#pragma once
// The channel between a webview's pages and native code: the transport that the page-side object posts
// through, and the reading of what arrives.
//
// Every frame of a page can reach the script message handler, and a message does not say which frame sent
// it. The transport therefore prefixes each message with a key that only the top document's copy of the
// page-side object holds (it is captured in that script's closure at document start); a message without
// the key comes from somewhere else and is dropped unanswered. The key adds to the URL check, never
// replaces it: an admitted call is still judged by the webview's current URL.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "framework/backend.hpp"
#include "framework/page/page_call.hpp"

namespace orlavo::framework::gtk {

inline constexpr std::string_view kMessageHandlerName = "orlavo";

// A fresh random key: 32 lower-case hexadecimal digits.
std::string new_page_key();

// The transport expression for framework::page::ipc_script: posts key + message to the reply-carrying
// handler that it captured at document start and returns the promise of the answer.
std::string page_transport(std::string_view key);

// Reads one posted text: checks and strips the key, then reads the message (page::read_call).
// An error text when the message must be dropped.
Result<page::PageCall> read_page_call(std::string_view posted, std::string_view key);

// Runs page::kEventFunctionBody in the webview's main world with the event's name, its listeners' text
// (page::event_listeners_text) and the payload's JSON text as arguments; the result is ignored.
void call_event_function(WebKitWebView* view, const std::string& event, const std::string& listeners,
                         const std::string& payload);

// The Content-Type of an embedded asset, by its file extension.
std::string_view asset_mime_type(std::string_view path);

}  // namespace orlavo::framework::gtk
