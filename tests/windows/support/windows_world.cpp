/*
 * Builds the application the windows tests run against and reads back what it did. The constructor
 * writes any saved geometry into a fresh data folder, starts telemetry delivery, then the headless
 * application with a trace file. It points Shell at that folder, registers the telemetry and tray
 * state, and builds a hidden main window before syncing. The readers work from recorded data:
 * overlay_states and wait_for_states scan each window's delivered events, trace parses the trace
 * file line by line, and usage_events takes event names from the requests the telemetry server
 * received.
 */
#include "windows/support/windows_world.hpp"

#include <fstream>

#include "main/run_events.hpp"
#include "overlay_resize/saved_geometry.hpp"
#include "windows/main_window.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::testing {

WindowsWorld::WindowsWorld(WindowsWorldOptions options) {
    std::filesystem::create_directories(data_dir());
    // Written before the application starts, so the first overlay open finds the file in place.
    if (options.saved_geometry) {
        std::ofstream(data_dir() / overlay_resize::kSavedGeometryFile, std::ios::binary) << *options.saved_geometry;
    }
    telemetry_ = std::make_unique<DeliveryWorld>();
    framework::headless::HeadlessOptions backend_options;
    backend_options.monitors = std::move(options.monitors);
    backend_options.trace_path = folder_.path() / "trace.jsonl";
    app_ = std::make_unique<AppWorld>(
        std::nullopt, [](framework::Builder& builder) { builder.on_menu_event(main::on_menu_event); },
        std::move(backend_options));
    app_->shell().data_dir = data_dir();
    app_->set_language(options.language);
    handle().manage(telemetry_->telemetry);
    handle().manage(tray_);
    auto main_window = handle()
                           .window_builder("main", kMainWindowPage)
                           .visible(false)
                           .on_window_event(windows::on_main_window_event)
                           .build();
    EXPECT_TRUE(main_window.has_value()) << (main_window ? "" : main_window.error());
    EXPECT_TRUE(backend().sync().has_value());
}

framework::Result<framework::Json> WindowsWorld::call(const std::string& label, const std::string& command,
                                                      framework::Json arguments) {
    return backend().call(label, command, std::move(arguments));
}

bool WindowsWorld::open_overlay() {
    // Counting the states already received lets a second call wait for one more state, not for the
    // first.
    const std::size_t before = overlay_states("main").size();
    windows::toggle_overlay_window(handle());
    // A newest state of false means the toggle closed an open overlay, so that counts as a
    // failure.
    return wait_for_states("main", before + 1) && overlay_states("main").back() == true;
}

std::vector<framework::Json> WindowsWorld::overlay_states(const std::string& label) {
    std::vector<framework::Json> out;
    auto window = backend().window(label);
    if (!window) return out;
    for (const auto& delivered : window->events) {
        if (delivered.event == windows::kOverlayStateEvent) out.push_back(delivered.payload);
    }
    return out;
}

bool WindowsWorld::wait_for_states(const std::string& label, std::size_t count) {
    return framework::headless::HeadlessBackend::wait_until([&] { return overlay_states(label).size() >= count; });
}

std::vector<nlohmann::json> WindowsWorld::trace() const {
    std::vector<nlohmann::json> lines;
    std::ifstream file(folder_.path() / "trace.jsonl");
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

std::vector<std::string> WindowsWorld::usage_events() {
    // Settling first makes sure sends still in flight are counted.
    telemetry_->settle();
    std::vector<std::string> names;
    for (const auto& request : telemetry_->server.requests()) {
        // Only requests to the event path carry usage events; any other request is skipped.
        if (request["path"] != "/i/v0/e/") continue;
        names.push_back(nlohmann::json::parse(request["body"].get<std::string>()).value("event", ""));
    }
    return names;
}

}  // namespace orlavo::testing
