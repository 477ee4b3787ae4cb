/*
 * Reports a launch that cannot come up, in this order: a line on standard error, two telemetry
 * events when telemetry is registered, hiding the splash on the main thread, and an error dialog
 * when the dialog plugin exists. fail_startup only picks the title's language and uses English
 * when no Shell is registered.
 */
#include "main/startup_failure.hpp"

#include <cstdio>
#include <string>

#include "framework/plugins/dialog.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::main {

void report_startup_failure(const framework::AppHandle& app, std::string_view title, std::string_view message,
                            std::string_view area) {
    std::string line = "[desktop] ";
    line.append(area).append(": ").append(title).append(": ").append(message).append("\n");
    std::fputs(line.c_str(), stderr);
    // Flushed at once, so the line is out even if a later step hangs.
    std::fflush(stderr);

    if (auto service = app.try_state<telemetry::Telemetry>()) {
        std::string stage(area);
        // The error event always carries the area "desktop". The caller's area goes into "stage".
        telemetry::capture_error(*service, "startup_failed", {{"area", "desktop"}, {"stage", stage}});
        telemetry::capture(*service, "app_startup_failed", {{"stage", stage}});
    }

    (void)app.run_on_main_thread([app] {
        // Hidden rather than closed. The window is looked up again on the main thread, so one
        // already gone is skipped.
        if (auto splash = app.get_window("splash")) (void)splash->hide();
    });

    if (auto dialogs = app.plugin<framework::DialogPlugin>()) {
        framework::MessageDialog dialog;
        dialog.title = std::string(title);
        dialog.message = std::string(message);
        dialog.kind = framework::DialogKind::error;
        dialogs->show(std::move(dialog));
    }
}

void fail_startup(const framework::AppHandle& app, std::string_view message, std::string_view area) {
    auto shell = app.try_state<Shell>();
    // Without a Shell the title is English.
    bool english = shell ? ui_is_english(*shell) : true;
    report_startup_failure(app, english ? "Orlavo cannot start" : "Orlavo no puede iniciar", message, area);
}

}  // namespace orlavo::main
