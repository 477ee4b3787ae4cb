#pragma once
// A page's command call as the framework hands it to the application's invoke handler, its responder,
// and the argument helpers with the framework's error texts.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/backend.hpp"
#include "framework/types.hpp"
#include "framework/window.hpp"

namespace orlavo::framework {

// Answers a call exactly once. Copies share the answer: the first resolve or reject wins and later ones are
// ignored. When the last copy goes without an answer, the page gets an error, so it never waits forever.
class Responder {
public:
    Responder() = default;
    Responder(std::string command, InvokeReply reply);

    void resolve(Json value) const;
    // The same, with the object members in the order they were inserted.
    void resolve_ordered(OrderedJson value) const;
    void reject(std::string error) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Invoke {
    std::string command;
    InvokeBody body;
    Window webview;  // the calling webview's window: its label, its current URL on request
    Responder responder;
};

// The invoke handler answers true when it took the call (it then answers through the responder, now or
// later, and may move the call away); false leaves the call alone and the framework answers not-found.
using InvokeHandler = std::function<bool(Invoke& call)>;

std::string command_not_found_error(std::string_view command);
std::string invalid_argument_error(std::string_view command, std::string_view member, std::string_view detail);
std::string raw_body_error(std::string_view command, std::string_view member);
std::string dropped_responder_error(std::string_view command);

// The member as a JSON value; none when it is missing or null (or the payload is not an object).
// An error (raw_body_error) when the call carries raw bytes instead of JSON.
Result<std::optional<Json>> optional_arg(const Invoke& call, std::string_view member);
// The member as a 64-bit float: none when missing or null; any JSON number converts; any other value is
// the invalid-argument error naming the member and the command.
Result<std::optional<double>> optional_number_arg(const Invoke& call, std::string_view member);

}  // namespace orlavo::framework
