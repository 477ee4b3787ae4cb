/*
 * Builds a test fixture around the tray and gives tests text views of what it shows and sends. The
 * constructor wires a ServiceWorld with telemetry on, the autostart and dialog plugins pointed at
 * a scratch config folder, a Tray with a clock, a capability for the service's own pages, the tray
 * icon and the window "main". Menu helpers read the icon "tray" from the headless backend and turn
 * its entries into lines. Scripting and request logs go through files in the service's backend
 * folder, and usage() reads what reached the delivery server. Teardown removes the script,
 * destroys the service and then waits for tray threads.
 */
#include "tray/support/tray_world.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "backend/local_token.hpp"
#include "framework/plugins/autostart.hpp"
#include "framework/plugins/dialog.hpp"
#include "tray/threads.hpp"
#include "tray/tray_icon.hpp"

namespace orlavo::testing {

// Each non-separator line carries the "|disabled" suffix when its entry is off. For example, a
// checked, disabled check entry with id "autostart" and text "Start" becomes "[x]
// autostart|Start|disabled". Separators ignore enabled, and every other kind falls to the plain
// "id|text" form.
std::vector<std::string> menu_lines(const framework::Menu& menu) {
    using framework::MenuEntry;
    std::vector<std::string> out;
    for (const MenuEntry& entry : menu.entries) {
        std::string disabled = entry.enabled ? "" : "|disabled";
        switch (entry.kind) {
            case MenuEntry::Kind::separator: out.emplace_back("--"); break;
            case MenuEntry::Kind::check:
                out.push_back(std::string(entry.checked ? "[x] " : "[ ] ") + entry.id + "|" + entry.text + disabled);
                break;
            default: out.push_back(entry.id + "|" + entry.text + disabled); break;
        }
    }
    return out;
}

namespace {

// Telemetry is turned on so that the tray's usage events reach the delivery server that usage()
// reads.
ServiceOptions service_options() {
    ServiceOptions options;
    options.telemetry = true;
    return options;
}

// The path is captured by value, so the returned callback does not depend on the caller's path
// object.
AppWorld::Configure plugins(const std::filesystem::path& config_home) {
    return [config_home](framework::Builder& builder) {
        framework::AutostartOptions autostart;
        autostart.executable = "/opt/orlavo/orlavo";
        // Only these two variables resolve; every other one reads as unset. XDG_CONFIG_HOME is
        // config_.path()/config, which is where autostart_entry() looks, and HOME is its sibling
        // folder "home".
        autostart.env = [config_home](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_CONFIG_HOME") return config_home.string();
            if (name == "HOME") return (config_home.parent_path() / "home").string();
            return std::nullopt;
        };
        builder.plugin(std::make_shared<framework::AutostartPlugin>(std::move(autostart)))
            .plugin(std::make_shared<framework::DialogPlugin>());
    };
}

// The file is read as raw bytes. A missing file inserts nothing, so the result is an empty string,
// and requests() then returns no lines.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// config_ is declared before service_, so the scratch folder already exists when its path is
// handed to plugins() in the initializer.
TrayWorld::TrayWorld(Service service, std::string language, std::shared_ptr<platform::Clock> clock)
    : service_(std::make_unique<ServiceWorld>("", service_options(), plugins(config_.path() / "config"))) {
    tray_ = std::make_shared<tray::Tray>();
    // A null clock is replaced by a ManualClock, so the tray's time moves only when the test moves
    // it.
    tray_->clock = clock ? std::move(clock) : std::make_shared<platform::ManualClock>();
    service_->app.set_language(std::move(language));
    if (service == Service::running) {
        auto started = service_->start_on_free_ports();
        // EXPECT rather than ASSERT, because a constructor cannot return early from the test; the
        // failure is recorded and setup goes on.
        EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
    }
    // The pages on the service's own port are the application's.
    auto capability = backend_origin_capability(service_->shell());
    capability.identifier = "backend-origin-tray-test";
    auto granted = app().authority().add_capability(capability);
    EXPECT_TRUE(granted.has_value()) << (granted ? "" : granted.error());
    // The Tray is handed to the app before create_tray_icon runs, which receives only the app
    // handle.
    app().manage(tray_);
    auto icon = tray::create_tray_icon(app());
    EXPECT_TRUE(icon.has_value()) << (icon ? "" : icon.error());
    service_->app.open_window("main", page_url("/index.html"));
}

TrayWorld::~TrayWorld() {
    // Errors are swallowed, so a run that never scripted anything tears down without an exception.
    std::error_code ignored;
    std::filesystem::remove(service_->backend_dir() / "scripted-answers.json", ignored);
    // The service is destroyed before the wait, and only then are the remaining tray threads
    // counted.
    service_.reset();
    EXPECT_TRUE(wait_for_threads()) << tray::running_threads() << " tray threads still run";
}

std::filesystem::path TrayWorld::autostart_entry() const {
    return config_.path() / "config" / "autostart" / "org.orlavo.desktop.desktop";
}

std::string TrayWorld::page_url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(service_->app.shell().control_port) + path;
}

// The whole answer set is replaced at once; the next request the service serves sees either the
// old script or the new one.
void TrayWorld::script(const framework::Json& answers) {
    auto target = service_->backend_dir() / "scripted-answers.json";
    auto staged = service_->backend_dir() / "scripted-answers.json.new";
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << answers.dump();
    }
    std::filesystem::rename(staged, target);  // the service never reads half a script
}

// The log holds one request per line, for example "POST /api/sessions"; an absent log yields an
// empty list.
std::vector<std::string> TrayWorld::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(service_->backend_dir() / "scripted-requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// When the icon "tray" is missing, a failure is recorded and a default snapshot is returned, so
// menu() then sees no entries.
framework::headless::TrayRecordSnapshot TrayWorld::icon() {
    auto snapshot = backend().tray("tray");
    EXPECT_TRUE(snapshot.has_value());
    return snapshot.value_or(framework::headless::TrayRecordSnapshot{});
}

std::vector<std::string> TrayWorld::menu() {
    auto snapshot = icon();
    return snapshot.menu ? menu_lines(*snapshot.menu) : std::vector<std::string>{};
}

// Re-reads the menu on each poll until the predicate holds or the timeout passes. On a timeout it
// reads the menu once more and prints it.
bool TrayWorld::wait_for_menu(const std::function<bool(const std::vector<std::string>&)>& holds,
                              std::chrono::milliseconds timeout) {
    bool held = wait_until([&] { return holds(menu()); }, timeout);
    if (!held) ADD_FAILURE() << "the menu did not come; it is:\n" << ::testing::PrintToString(menu());
    return held;
}

// Matches a whole line exactly, so a check item needs its "[x] " or "[ ] " prefix and a disabled
// item its suffix.
bool TrayWorld::wait_for_menu_line(const std::string& line, std::chrono::milliseconds timeout) {
    return wait_for_menu([&](const auto& lines) { return std::ranges::find(lines, line) != lines.end(); }, timeout);
}

void TrayWorld::click(const std::string& id) {
    auto clicked = backend().click_tray_menu("tray", id);
    EXPECT_TRUE(clicked.has_value()) << (clicked ? "" : clicked.error());
}

// Static, so the destructor and tests can call it without a fixture; it polls the global count of
// running tray threads.
bool TrayWorld::wait_for_threads(std::chrono::milliseconds timeout) {
    return wait_until([] { return tray::running_threads() == 0; }, timeout);
}

std::vector<std::string> TrayWorld::usage() {
    std::vector<std::string> found;
    // settle() runs first so that events still in flight are among the server's recorded requests.
    service_->delivery->settle();
    for (const auto& request : service_->delivery->server.requests()) {
        // Parsing with exceptions off marks an unreadable body as discarded, and the next check
        // skips it.
        auto body = nlohmann::json::parse(request.at("body").get<std::string>(), nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("event")) continue;
        std::string text = body["event"].get<std::string>();
        if (text != "tray_action" && text != "overlay_meeting_finished") continue;
        // The keys are appended in this fixed order when present. For example,
        // {"event":"tray_action","properties":{"action":"start","outcome":"prep"}} becomes
        // "tray_action action=start outcome=prep".
        for (const char* key : {"action", "outcome"}) {
            if (body["properties"].contains(key)) text += std::string(" ") + key + "=" + body["properties"][key].get<std::string>();
        }
        found.push_back(text);
    }
    // Sorting makes the result independent of the order in which events were delivered.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<framework::Json> TrayWorld::navigations() {
    std::vector<framework::Json> payloads;
    auto main = backend().window("main");
    // With no window "main" the result is empty rather than a failure.
    if (!main) return payloads;
    for (const auto& event : main->events) {
        if (event.event == "ui-navigate") payloads.push_back(event.payload);
    }
    return payloads;
}

}  // namespace orlavo::testing
