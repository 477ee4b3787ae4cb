#pragma once
// The framework's page-side object (window.__ORLAVO_INTERNALS__ and window.__ORLAVO_EVENTS__) and the
// messages that pass between it and native code. docs/bridge.md describes the contract.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>

#include "util/json.hpp"

namespace orlavo::framework::page {

inline constexpr std::string_view kInternalsGlobal = "__ORLAVO_INTERNALS__";
inline constexpr std::string_view kEventsGlobal = "__ORLAVO_EVENTS__";
// Commands that the framework answers itself; their names cannot clash with an application command.
inline constexpr std::string_view kListenCommand = "event:listen";
inline constexpr std::string_view kUnlistenCommand = "event:unlisten";

// The page-side object's text as kept in the build, with its transport placeholder.
std::string_view ipc_js();

// The page-side object with `transport` in place of its placeholder: a script expression for a function
// that takes one JSON text (a command message) and hands it to native code, for example
// "function (m) { window.webkit.messageHandlers.orlavo.postMessage(m); }".
std::string ipc_script(std::string_view transport);

// One command message as the transport hands it over.
struct PageMessage {
    std::string command;
    std::uint64_t ok = 0;               // callback id that receives the result
    std::uint64_t err = 0;              // callback id that receives the error text
    nlohmann::json args;                // the argument object (null when the call carries bytes)
    std::optional<std::string> bytes;   // a raw byte payload, Base64 as the page sent it
    // Set when the message is beyond what a page may send (message_limits.hpp): the framework's
    // invalid-argument error that `err` receives at once. Neither args nor bytes is read then.
    std::optional<std::string> refusal;
};

// Reads a command message; an error text when it is not one (it cannot be answered and is dropped).
// A message beyond the bounds of message_limits.hpp is read only as far as its name and callback ids.
std::expected<PageMessage, std::string> parse_message(std::string_view text);

// Script that native code evaluates in the page to call a registered callback with `value`: the answer
// of a command (to `ok` or, with the error text, to `err`) or an event delivery.
std::string callback_script(std::uint64_t callback, const nlohmann::ordered_json& value);

// Script that delivers one event to a listener that the page registered with kListenCommand.
std::string event_script(std::uint64_t handler, std::string_view event, std::uint64_t event_id,
                         const nlohmann::json& payload);

// An answer handed back as a value rather than as script (a transport whose post returns a promise of
// it): the JSON text [callback, value]; invalid UTF-8 in strings is replaced.
std::string answer_text(std::uint64_t callback, const nlohmann::ordered_json& value);

// Event delivery through one fixed function whose arguments are data, so nothing is compiled per event:
// kEventFunctionBody takes "event" (the name), "listeners" (the JSON text [[handler, event id], ...]) and
// "payload" (the JSON text of the payload), and runs each handler with {"event", "id", "payload"}.
extern const std::string_view kEventFunctionBody;
std::string event_listeners_text(std::span<const std::pair<std::uint64_t, std::uint64_t>> handler_and_event_ids);

}  // namespace orlavo::framework::page
