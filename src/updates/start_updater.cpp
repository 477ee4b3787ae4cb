/*
 * Starts update checking once per process, and only when the Updates state exists and the
 * configuration has a non-blank public key. The check thread polls the shell's ui_ready flag,
 * waits 5 s, then calls start_check every 6 hours. It keeps doing so for as long as the
 * application core is still alive.
 */
#include <chrono>
#include <thread>

#include "framework/panic.hpp"
#include "main/shell.hpp"
#include "updates/updates.hpp"

namespace orlavo::updates {

namespace {

constexpr std::chrono::milliseconds kReadyPoll{100};
constexpr std::chrono::seconds kFirstCheckDelay{5};
constexpr std::chrono::hours kCheckInterval{6};

bool has_public_key(const framework::AppHandle& app) {
    auto updater = app.config().plugins.find("updater");
    if (updater == app.config().plugins.end() || !updater->is_object()) return false;
    auto pubkey = updater->find("pubkey");
    if (pubkey == updater->end() || !pubkey->is_string()) return false;
    // A key made only of spaces, tabs or line breaks counts as missing.
    return pubkey->get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

void start_updater(const framework::AppHandle& app) {
    auto updates = app.try_state<Updates>();
    if (!updates || !has_public_key(app)) return;
    // The exchange lets only the first caller start a thread; every later call returns here.
    if (updates->enabled.exchange(true)) return;
    try {
        std::thread(check_loop_thread, app).detach();  // it ends with the application
    } catch (const std::system_error& error) {
        framework::panic(std::string("cannot start the update check thread: ") + error.what());
    }
}

void check_loop_thread(framework::AppHandle app) {
    auto updates = app.try_state<Updates>();
    auto shell = app.try_state<Shell>();
    if (!updates || !shell) return;
    // Only a weak reference is held across the sleeps, so the thread ends once the application has ended.
    std::weak_ptr<framework::detail::AppCore> weak = app.core();
    // Drops the handle's strong reference, so this thread does not keep the core alive through its
    // sleeps.
    app = {};
    platform::Clock& clock = *updates->clock;
    auto alive = [&weak] { return !weak.expired(); };
    while (alive() && !shell->ui_ready.load()) clock.sleep_for(kReadyPoll);
    clock.sleep_for(kFirstCheckDelay);
    // The core is moved into a temporary handle, so no strong reference survives into the 6-hour
    // sleep; an expired core ends the loop.
    while (auto core = weak.lock()) {
        start_check(framework::AppHandle(std::move(core)));
        clock.sleep_for(kCheckInterval);
    }
}

}  // namespace orlavo::updates
