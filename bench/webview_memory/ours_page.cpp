// Our side of the memory comparison: the application's own windows opened as a launch opens them, in a
// process of their own, driven like the bare reference (bare_page.cpp).
//
//   ours_webview_page CONTROL_PORT TOKEN DATA_FOLDER
//
// The splash is opened first; once its page has loaded, the real main window is built hidden on the service's
// page at CONTROL_PORT and the splash is settled, as the start-up thread does. The page itself then reports
// that it is ready, which shows the main window and closes the splash; the program prints the windows' sizes as the bare does
// and "ready". Each line
// "four" on standard input then opens the overlay, its menu and the guides (shown) and prints "ready" once
// their pages have loaded. It ends when its standard input closes, and prints "failed: <why>" and ends with
// status 1 when a step does not finish within its bound.
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "backend/main_window.hpp"
#include "backend/runtime.hpp"
#include "framework/app.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/panic.hpp"
#include "main/backend_origin_capability.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"
#include "main/splash_window.hpp"
#include "windows/main_window.hpp"
#include "windows/overlay_window.hpp"

namespace {

using namespace orlavo;
using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& holds, std::chrono::seconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

bool page_loaded(framework::gtk::GtkBackend& backend, std::string_view label, std::string_view protocol) {
    auto answer = backend.evaluate(std::string(label),
                                   "return location.protocol === '" + std::string(protocol) +
                                       "' && document.readyState === 'complete';",
                                   5s);
    return answer && *answer == true;
}

std::optional<framework::PhysicalSize> inner_size_of(const framework::AppHandle& app, std::string_view label) {
    auto window = app.get_window(label);
    if (!window) return std::nullopt;
    auto size = window->inner_size();
    if (!size) return std::nullopt;
    return *size;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The launch's windows, then the four windows on request; the reason when a step failed.
std::string drive(const framework::AppHandle& app, framework::gtk::GtkBackend& backend) {
    if (!app.run_on_main_thread_sync([] {}, 10s)) return "the event loop did not start";
    {
        auto splash = main::open_splash_window(app, true);
        if (!splash) return "no splash: " + splash.error();
    }
    if (!wait_until([&] { return page_loaded(backend, main::kSplashLabel, "orlavo:"); }, 60s)) {
        return "the splash did not load";
    }
    auto splash_size = inner_size_of(app, main::kSplashLabel);
    {
        auto shell = app.state<Shell>();
        if (!shell) return shell.error();
        auto window = backend::open_main_window(app, **shell);
        if (!window) return "no main window: " + window.error();
        window->on_window_event(windows::on_main_window_event);
        main::settle_splash(app);
    }
    // The main page calls startup_ready once it has loaded: the main window shows and the splash closes.
    bool shown = wait_until(
        [&] {
            auto main_window = app.get_window(std::string(backend::kMainWindowLabel));
            return !app.get_window(std::string(main::kSplashLabel)) && main_window &&
                   main_window->is_visible().value_or(false);
        },
        60s);
    if (!shown) return "the main page did not report that it is ready";
    auto main_size = inner_size_of(app, backend::kMainWindowLabel);
    if (!splash_size || !main_size) return "the windows' sizes could not be read";
    say("windows splash=" + std::to_string(splash_size->width) + "x" + std::to_string(splash_size->height) +
        " main=" + std::to_string(main_size->width) + "x" + std::to_string(main_size->height));
    say("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "four") continue;
        if (auto opened = windows::create_overlay_window(app); !opened) return "no overlay: " + opened.error();
        for (auto label : {windows::kGuidesLabel, windows::kMenuLabel}) {
            if (auto window = app.get_window(std::string(label))) (void)window->show();
        }
        for (auto label : {windows::kOverlayLabel, windows::kGuidesLabel, windows::kMenuLabel}) {
            const char* protocol = label == windows::kOverlayLabel ? "http:" : "orlavo:";
            if (!wait_until([&] { return page_loaded(backend, label, protocol); }, 60s)) {
                return "the window " + std::string(label) + " did not load";
            }
        }
        say("ready");
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: ours_webview_page CONTROL_PORT TOKEN DATA_FOLDER\n", stderr);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
    const std::string data_folder = argv[3];
    // The display of $DISPLAY; website data kept on disk, as at a launch.
    auto backend = framework::gtk::GtkBackend::create();
    if (!backend) {
        say("failed: " + backend.error());
        return 1;
    }
    auto runtime = std::make_shared<backend::Runtime>();
    runtime->token = argv[2];
    framework::Builder builder;
    builder.backend(*backend).handle_termination_signals(false).manage(runtime).invoke_handler(main::invoke_handler);
    builder.setup([port, data_folder](framework::AppHandle& app) -> framework::Result<void> {
        auto shell = std::make_shared<Shell>();
        shell->control_port = port;
        shell->language = "en";
        shell->data_dir = data_folder;
        app.manage(shell);
        return app.authority().add_capability(main::backend_origin_capability(*shell));
    });
    auto app = builder.build(main::generated_context());
    if (!app) {
        say("failed: " + app.error());
        return 1;
    }
    auto handle = app->handle();
    int failed = 0;
    std::thread driver([&handle, &backend, &failed] {
        auto why = drive(handle, **backend);
        if (!why.empty()) {
            say("failed: " + why);
            failed = 1;
        }
        handle.exit(failed);
    });
    int code = app->run();
    driver.join();
    framework::exit_process(code != 0 ? code : failed);
}
