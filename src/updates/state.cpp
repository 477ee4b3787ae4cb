/*
 * Keeps the update Info under info_mutex and reports each change only after the lock is released.
 * set_state and set_install_failed edit Info and copy it out under the lock. report then writes a
 * standard-error line and emits "updates-state" to "main". info_json fixes the field order shared
 * by that event and serialize_info. track_step forwards steps to telemetry when that service
 * exists.
 */
#include "updates/updates.hpp"

#include <cstdio>

#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::updates {

namespace {

// The standard-error line and the event of a change, made after the info lock is released.
void report(const framework::AppHandle& app, const Info& info) {
    std::string line = "[updater] state: " + info.state;
    if (info.next) line.append(" ").append(*info.next);
    // Progress is shown only while downloading, e.g. "[updater] state: downloading 1.4.0 42%".
    if (info.state == kDownloading) line.append(" ").append(std::to_string(info.progress)).append("%");
    line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    (void)app.emit_to("main", kStateEvent, framework::Json(info_json(info)));
}

}  // namespace

framework::OrderedJson info_json(const Info& info) {
    framework::OrderedJson json;
    json["version"] = info.version;
    json["state"] = info.state;
    json["next"] = info.next ? framework::OrderedJson(*info.next) : framework::OrderedJson(nullptr);
    json["progress"] = info.progress;
    json["notes"] = info.notes ? framework::OrderedJson(*info.notes) : framework::OrderedJson(nullptr);
    return json;
}

std::string serialize_info(const Info& info) { return info_json(info).dump(); }

Info snapshot(const Updates& updates) {
    std::lock_guard lock(updates.info_mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return updates.info;
}

void set_state(const framework::AppHandle& app, std::string_view state, std::optional<std::string> next,
               std::uint8_t progress) {
    auto updates = app.try_state<Updates>();
    if (!updates) return;
    Info changed;
    {
        std::lock_guard lock(updates->info_mutex);
        Info& info = updates->info;
        // Once "ready" is set, set_state never leaves it; only set_install_failed moves away from
        // "ready".
        if (info.state == kReady) return;
        // A repeat of the same state and progress is dropped even when next differs, so that new
        // next is not stored.
        if (info.state == state && info.progress == progress) return;
        info.state = std::string(state);
        info.next = std::move(next);
        info.progress = progress;
        // Moving to "current" drops any stored notes, so an outdated offer's notes are not shown.
        if (state == kCurrent) info.notes.reset();
        changed = info;
    }
    report(app, changed);
}

void set_install_failed(const framework::AppHandle& app) {
    auto updates = app.try_state<Updates>();
    if (!updates) return;
    Info changed;
    {
        std::lock_guard lock(updates->info_mutex);
        // Unlike set_state, this writes unconditionally, including out of "ready", and it keeps
        // the notes.
        updates->info.state = std::string(kFailed);
        updates->info.next.reset();
        updates->info.progress = 0;
        changed = updates->info;
    }
    report(app, changed);
}

void track_step(const framework::AppHandle& app, std::string_view stage, std::string_view reason) {
    auto service = app.try_state<telemetry::Telemetry>();
    if (!service) return;
    telemetry::capture(*service, "update_step", {{"stage", std::string(stage)}, {"reason", std::string(reason)}});
    // A "manual" failure is only counted as a step and never becomes an error event.
    if (reason == "failed" && stage != "manual") {
        telemetry::capture_error(*service, "update_failed", {{"area", "updates"}, {"stage", std::string(stage)}});
    }
}

}  // namespace orlavo::updates
