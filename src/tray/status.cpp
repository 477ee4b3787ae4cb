/*
 * Polls the service's status endpoint and turns the answer into a MeetingStatus, which is stored
 * under status_mutex before the menu is rebuilt. The loop repeats this on the Tray clock until the
 * Tray state is gone.
 */
#include "tray/status.hpp"

#include "backend/control_api.hpp"
#include "tray/rebuild_menu.hpp"

namespace orlavo::tray {

MeetingStatus status_from_answer(const std::optional<backend::ControlResponse>& answer) {
    if (!answer || answer->status != 200 || !answer->body.is_object()) return Idle{};
    const auto& body = answer->body;
    auto active = body.find("active");
    if (active == body.end() || !active->is_boolean() || !active->get<bool>()) return Idle{};
    auto started = body.find("started_at");
    // {"active":true,"started_at":5000} gives ActiveSince{5000}; with "started_at":-1 the same
    // answer gives Active.
    if (started != body.end() && started->is_number_unsigned()) return ActiveSince{started->get<std::uint64_t>()};
    return Active{};
}

void poll_status(const framework::AppHandle& app) {
    auto status = status_from_answer(backend::request(app, "GET", "/api/status", std::nullopt, kStatusTimeout));
    {
        auto tray = app.try_state<Tray>();
        if (!tray) return;
        std::lock_guard lock(tray->status_mutex);
        tray->status = status;
    }
    rebuild_menu(app);
}

void poll_status_loop(framework::AppHandle app) {
    rebuild_menu(app);
    for (;;) {
        // Only the clock is kept across the sleep, never the Tray state. After waking, the state
        // is looked up again, so the loop ends once the application has let go of it.
        std::shared_ptr<platform::Clock> clock;
        if (auto tray = app.try_state<Tray>()) clock = tray->clock;
        if (!clock) return;  // the application has ended
        clock->sleep_for(kStatusInterval);
        clock.reset();
        if (!app.try_state<Tray>()) return;
        poll_status(app);
    }
}

}  // namespace orlavo::tray
