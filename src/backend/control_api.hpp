#pragma once
// The control-API calls that need the application: the exchange on the control port with the current
// local token, and the health check.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/http_request.hpp"
#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::nanoseconds kHealthTimeout = std::chrono::milliseconds(1500);

// http_request to Shell.control_port with a copy of the local token taken before the exchange. Nothing
// also when Shell or the runtime is not registered.
std::optional<ControlResponse> request(const framework::AppHandle& app, std::string_view method,
                                       std::string_view path, const std::optional<Json>& body,
                                       std::chrono::seconds timeout);

// GET /api/status with a 1.5 s time-out: healthy only for status 200 with a body object whose "instance"
// is a string equal byte for byte to the expected id.
bool check_health(std::uint16_t port, std::string_view token, std::string_view expected_instance);

}  // namespace orlavo::backend
