/*
 * Sends message dialogs to the backend on the event-loop thread. The application core is held only
 * weakly, so once the application has ended nothing is shown. show posts a task that locks the
 * core again before calling the backend. show_blocking reuses show with a callback that fulfils a
 * promise, and then waits on its future on the calling thread.
 */
#include "framework/plugins/dialog.hpp"

#include <future>

#include "framework/app_core.hpp"

namespace orlavo::framework {

std::string_view to_string(DialogKind kind) {
    switch (kind) {
        case DialogKind::info: return "info";
        case DialogKind::warning: return "warning";
        case DialogKind::error: return "error";
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer.
    return "info";
}

Result<void> DialogPlugin::initialize(AppHandle& app) {
    core_ = app.core();
    return {};
}

void DialogPlugin::show(MessageDialog dialog, std::function<void(bool)> on_answer) const {
    auto core = core_.lock();
    if (!core) return;
    std::weak_ptr<detail::AppCore> weak = core;
    // The task captures a weak pointer, so a queued dialog does not keep the core alive; if the
    // core is gone when the task runs, the dialog and its callback are dropped.
    auto shown = core->post([weak, dialog = std::move(dialog), on_answer = std::move(on_answer)]() mutable {
        if (auto owner = weak.lock()) owner->backend->show_dialog(dialog, std::move(on_answer));
    });
    (void)shown;  // a dialog after the loop has ended has nobody to show it
}

Result<bool> DialogPlugin::show_blocking(MessageDialog dialog, std::chrono::milliseconds timeout) const {
    auto core = core_.lock();
    if (!core) return std::unexpected(std::string("the application has ended"));
    if (core->on_loop_thread()) {
        return std::unexpected(std::string("a blocking dialog cannot be shown from the event-loop thread"));
    }
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    // Only the answer callback holds the promise: a callback dropped because the loop ended breaks it.
    show(std::move(dialog), [answer = std::move(answer)](bool ok) { answer->set_value(ok); });
    // A timeout gives false rather than an error, so an unanswered dialog reads as Cancel; the
    // callback may still run later and fill the now-unwatched promise.
    if (future.wait_for(timeout) != std::future_status::ready) return false;
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the event loop ended before the dialog was answered"));
    }
}

}  // namespace orlavo::framework
