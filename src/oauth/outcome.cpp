#include "oauth/outcome.hpp"

namespace orlavo::oauth {

// Uses ordered_json so "id" precedes "result" in the output; the inner object has the single key
// "code" or "error", chosen by kind, with the text as its value.
nlohmann::ordered_json outcome_json(const PendingOutcome& outcome) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result[outcome.result.kind == ResultKind::code ? "code" : "error"] = outcome.result.text;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = outcome.id;
    json["result"] = std::move(result);
    return json;
}

std::string write_outcome_json(const PendingOutcome& outcome) { return outcome_json(outcome).dump(); }

}  // namespace orlavo::oauth
