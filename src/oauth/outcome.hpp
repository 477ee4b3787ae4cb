#pragma once
// The outcome as the main window's page sees it: {"id":"<uuid>","result":{"code":"..."}} or
// {"id":"<uuid>","result":{"error":"..."}}, compact, with the keys in that order.

#include <string>

#include <nlohmann/json.hpp>

#include "oauth/oauth.hpp"

namespace orlavo::oauth {

nlohmann::ordered_json outcome_json(const PendingOutcome& outcome);

// outcome_json as compact text.
std::string write_outcome_json(const PendingOutcome& outcome);

}  // namespace orlavo::oauth
