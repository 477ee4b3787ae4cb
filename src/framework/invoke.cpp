/*
 * Holds a page command's reply callback so it is answered once, and builds the framework's error
 * texts and argument readers. Every copy of a Responder shares one State. The first resolve or
 * reject sets its atomic flag and forwards the result to the reply callback, and later answers are
 * ignored. A State destroyed unanswered sends the dropped-responder error itself. A
 * default-constructed Responder has no State, so its calls do nothing and answered() is false.
 */
#include "framework/invoke.hpp"

#include <atomic>

namespace orlavo::framework {

// g++ 12 with -fsanitize=thread reports moving a std::expected holding a value as reading its unused error
// member; the warning is wrong here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct Responder::State {
    std::string command;
    InvokeReply reply;
    std::atomic<bool> answered{false};

    void answer(Result<OrderedJson> result) {
        // exchange tests and sets in one atomic step, so two threads answering at once deliver
        // only one result; an empty reply still marks the call answered.
        if (answered.exchange(true)) return;
        if (reply) reply(std::move(result));
    }
    ~State() {
        // Runs when the last copy of the Responder is gone, so an abandoned call still reaches the
        // page, e.g. "command open ended without an answer".
        if (!answered.load()) answer(std::unexpected(dropped_responder_error(command)));
    }
};

Responder::Responder(std::string command, InvokeReply reply) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->reply = std::move(reply);
}

void Responder::resolve(Json value) const {
    if (state_) state_->answer(OrderedJson(std::move(value)));
}

void Responder::resolve_ordered(OrderedJson value) const {
    if (state_) state_->answer(std::move(value));
}

void Responder::reject(std::string error) const {
    if (state_) state_->answer(std::unexpected(std::move(error)));
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

#pragma GCC diagnostic pop

std::string command_not_found_error(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string invalid_argument_error(std::string_view command, std::string_view member, std::string_view detail) {
    return "invalid args `" + std::string(member) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::string raw_body_error(std::string_view command, std::string_view member) {
    return invalid_argument_error(command, member, "the call carries a raw byte body, not JSON arguments");
}

std::string dropped_responder_error(std::string_view command) {
    return "command " + std::string(command) + " ended without an answer";
}

Result<std::optional<Json>> optional_arg(const Invoke& call, std::string_view member) {
    const Json* body = call.body.json();
    if (body == nullptr) return std::unexpected(raw_body_error(call.command, member));
    // A body that is JSON but not an object, such as an array, counts as every member missing
    // rather than as an error.
    if (!body->is_object()) return std::optional<Json>{};
    auto it = body->find(member);
    if (it == body->end() || it->is_null()) return std::optional<Json>{};
    return std::optional<Json>{*it};
}

Result<std::optional<double>> optional_number_arg(const Invoke& call, std::string_view member) {
    auto value = optional_arg(call, member);
    if (!value) return std::unexpected(value.error());
    if (!*value) return std::optional<double>{};
    // For {"x": "5"} on command c this gives "invalid args `x` for command `c`: expected a number,
    // got string".
    if (!(*value)->is_number()) {
        return std::unexpected(invalid_argument_error(
            call.command, member, std::string("expected a number, got ") + (*value)->type_name()));
    }
    // Integers and unsigned values convert to double too; integers above 2^53 may lose precision.
    return std::optional<double>{(*value)->get<double>()};
}

}  // namespace orlavo::framework
