/*
 * Makes control-API exchanges on the application's registered control port and checks a service's
 * health. A check is healthy only when the answering instance id matches.
 */
#include "backend/control_api.hpp"

#include "backend/runtime.hpp"
#include "main/shell.hpp"

namespace orlavo::backend {

std::optional<ControlResponse> request(const framework::AppHandle& app, std::string_view method,
                                       std::string_view path, const std::optional<Json>& body,
                                       std::chrono::seconds timeout) {
    // An empty handle, or one without Shell or Runtime registered, gives nothing without any
    // connection being tried.
    if (!app) return std::nullopt;
    auto shell = app.try_state<Shell>();
    auto runtime = app.try_state<Runtime>();
    if (!shell || !runtime) return std::nullopt;
    // The token is copied here, so a token replaced during the exchange does not change this
    // request.
    std::string token = local_token(*runtime);
    return http_request(shell->control_port, token, method, path, body, timeout);
}

bool check_health(std::uint16_t port, std::string_view token, std::string_view expected_instance) {
    auto response = http_request(port, token, "GET", "/api/status", std::nullopt, kHealthTimeout);
    // A failed exchange, any status other than 200, or a body that is not an object all count as
    // unhealthy.
    if (!response || response->status != 200 || !response->body.is_object()) return false;
    auto instance = response->body.find("instance");
    return instance != response->body.end() && instance->is_string() &&
           instance->get_ref<const std::string&>() == expected_instance;
}

}  // namespace orlavo::backend
