/*
 * Runs the update check and download in the background and keeps the shared Updates state in step.
 * start_check moves the state to checking under info_mutex, announces it to the main window, and
 * spawns run_update_flow on the async runtime. The flow builds an updater from the plug-in
 * settings and checks the feed. It then downloads with progress updates and stores the package as
 * the held download before switching to ready. Every failure, returned or thrown, goes through
 * fail, which logs, tracks the stage and sets the failed state.
 */
#include <cstdio>
#include <exception>
#include <limits>
#include <new>

#include "main/shell.hpp"
#include "updates/release_notes.hpp"
#include "updates/restart.hpp"
#include "updates/updates.hpp"

namespace orlavo::updates {

namespace {

// Sets failed with no version and zero progress, a state start_check admits again.
void fail(const framework::AppHandle& app, std::string_view stage, const std::string& error) {
    std::fputs(("[updater] " + error + "\n").c_str(), stderr);
    std::fflush(stderr);
    track_step(app, stage, "failed");
    set_state(app, kFailed, std::nullopt, 0);
}

// (received × 100 + total / 2) / total, saturating, at most 100.
std::uint8_t percent(std::uint64_t received, std::uint64_t total) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Worked example: 512 of 1024 bytes gives (51200 + 512) / 1024 = 50, and 1023 of 1024 gives
    // 100 after rounding. The caller skips a zero total, so the division is defined.
    std::uint64_t scaled = received > kMax / 100 ? kMax : received * 100;
    scaled = scaled > kMax - total / 2 ? kMax : scaled + total / 2;
    // Received bytes beyond the announced total still show 100.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled / total, 100));
}

// The application again from a weak reference, so that an updater kept by the plug-in does not keep the
// application alive.
framework::AppHandle relock(const std::weak_ptr<framework::detail::AppCore>& weak) {
    // An empty handle when the application has already gone; both callers test it before use.
    return framework::AppHandle(weak.lock());
}

}  // namespace

// Builds a fresh updater from the plug-in's endpoints and key and from the Updates state's
// version, CA file and package cap. It then registers the updater with the plug-in, so
// install_held and the restart command find it.
framework::Result<std::shared_ptr<framework::Updater>> make_updater(const framework::AppHandle& app) {
    auto plugin = app.plugin<framework::UpdaterPlugin>();
    auto updates = app.try_state<Updates>();
    if (!plugin || !updates) return std::unexpected(std::string("the updater is not available"));
    auto environment = updates->environment();

    UpdaterConfig config;
    config.endpoints = plugin->settings().endpoints;
    config.pubkey = plugin->settings().pubkey;
    config.current_version = snapshot(*updates).version;
    config.ca_file = updates->ca_file;
    config.max_package_bytes = updates->max_package_bytes;
    // The feed override is for development builds only: a release build always asks its configured feed.
    auto shell = app.try_state<Shell>();
    // An unpackaged build takes a non-empty override variable as its only endpoint, replacing all
    // configured ones.
    if (shell && !shell->packaged) {
        if (auto url = environment.get_non_empty(kUpdateUrlVariable)) config.endpoints = {std::string(*url)};
    }
    if (auto appimage = environment.get_non_empty("APPIMAGE")) config.appimage = std::filesystem::path(*appimage);
    // Both callbacks hold only the weak reference and relock it on each call.
    std::weak_ptr<framework::detail::AppCore> weak = app.core();
    config.before_install = [weak] {
        if (auto held = relock(weak)) before_exit_hook(held);
    };
    // Prefers a restart function set on the Updates state and falls back to restart_application;
    // if the application has ended, it returns an error instead.
    config.restart = [weak]() -> framework::Result<void> {
        auto held = relock(weak);
        if (!held) return std::unexpected(std::string("the application has ended"));
        auto state = held.try_state<Updates>();
        if (state && state->restart) return state->restart(held);
        return restart_application(held);
    };
    auto built = build_updater(std::move(config));
    if (!built) return std::unexpected(built.error());
    plugin->set_updater(*built);
    return std::shared_ptr<framework::Updater>(*built);
}

void start_check(const framework::AppHandle& app) {
    auto updates = app.try_state<Updates>();
    // A missing state or disabled updates make the call a no-op.
    if (!updates || !updates->enabled.load()) return;
    Info changed;
    {
        std::lock_guard lock(updates->info_mutex);
        Info& info = updates->info;
        // A running check, a download or a held update refuses a new check; any other state starts
        // over, clearing the offered version and progress.
        if (info.state == kChecking || info.state == kDownloading || info.state == kReady) return;
        info.state = std::string(kChecking);
        info.next.reset();
        info.progress = 0;
        // The copy taken under the lock is what gets logged and emitted, so the event shows the
        // state as set here even if the flow has moved on.
        changed = info;
    }
    std::fputs(("[updater] state: " + changed.state + "\n").c_str(), stderr);
    std::fflush(stderr);
    (void)app.emit_to("main", kStateEvent, framework::Json(info_json(changed)));
    // The flow runs on the async runtime; start_check returns before the feed is asked.
    app.async_runtime().spawn([app] { run_update_flow(app); });
}

namespace {

// The flow's steps; `stage` names the one that runs, for a failure that comes as an exception.
void run_update_stages(const framework::AppHandle& app, Updates& updates, std::string_view& stage) {
    // A new updater is built for every flow, so changed settings or environment take effect at the
    // next check.
    auto updater = make_updater(app);
    if (!updater) return fail(app, "check", updater.error());
    auto checked = (*updater)->check();
    if (!checked) return fail(app, "check", checked.error());
    if (!*checked) {
        set_state(app, kCurrent, std::nullopt, 0);
        track_step(app, "check", "up_to_date");
        return;
    }
    const framework::Update& update = **checked;
    track_step(app, "check", "available");
    // The notes are stored before the state turns downloading.
    auto notes = parse_release_notes(update.notes);
    {
        std::lock_guard lock(updates.info_mutex);
        updates.info.notes = std::move(notes);
    }
    set_state(app, kDownloading, update.version, 0);
    // From here on, an exception is reported as a download failure.
    stage = "download";

    std::uint64_t received = 0;
    // `received` counts across all chunks, but the percentage moves only when a non-zero total is
    // known.
    auto on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        received += chunk;
        if (!total || *total == 0) return;
        set_state(app, kDownloading, update.version, percent(received, *total));
    };
    auto bytes = (*updater)->download(update, on_chunk, {});
    if (!bytes) return fail(app, "download", bytes.error());
    {
        std::lock_guard lock(updates.download_mutex);
        // Stored before the ready state is set, so a restart that sees ready finds the bytes
        // unless another caller took them first.
        updates.download = HeldDownload{update, std::move(*bytes)};
    }
    set_state(app, kReady, update.version, 0);
    track_step(app, "download", "ready");
}

}  // namespace

void run_update_flow(framework::AppHandle app) {
    auto updates = app.try_state<Updates>();
    if (!updates) return;
    // A flow that ended by an exception (memory running out, say) would leave "checking" or "downloading" behind,
    // and with it every later check refused: it fails like any other.
    std::string_view stage = "check";
    // `stage` is passed by reference, so the catch blocks report the step that threw.
    try {
        run_update_stages(app, *updates, stage);
    } catch (const std::bad_alloc&) {
        fail(app, stage, "out of memory");
    } catch (const std::exception& error) {
        fail(app, stage, error.what());
    }
}

}  // namespace orlavo::updates
