#pragma once
// The application with the real dispatcher and permission manifest on the headless backend, the pages of
// "main" and "overlay" where the service serves them, a data folder of its own, an opener that records
// links (or fails) instead of starting a browser, and, when asked for, telemetry delivered to a real HTTPS
// test server.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/support/app_world.hpp"
#include "framework/plugins/opener.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::testing {

// What the opener was handed, and the error it answers with (none: it opens).
struct OpenerLog {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::optional<std::string> failure;

    std::vector<std::string> links();
    void fail_with(std::optional<std::string> error);
};

// The usage and error events that reached the test server, by name.
struct RecordedEvents {
    std::vector<nlohmann::json> usage;   // capture bodies
    std::vector<nlohmann::json> errors;  // envelope events
    std::vector<nlohmann::json> usage_named(const std::string& event) const;
};

struct LanguageWorldOptions {
    std::string language = "en";  // the stored choice at start
    bool telemetry = false;       // a telemetry service sending to a test server
    bool main_visible = true;     // "main" as the start-up thread builds it: hidden until the interface is ready
    bool splash = false;          // a window "splash" on the embedded page
};

class LanguageWorld {
public:
    explicit LanguageWorld(LanguageWorldOptions options = {});

    AppWorld& app() { return *app_; }
    framework::headless::HeadlessBackend& backend() { return app_->backend(); }
    Shell& shell() { return app_->shell(); }
    OpenerLog& opener() { return *opener_; }
    std::filesystem::path data_dir() const { return folder_.path() / "data"; }
    std::filesystem::path language_file() const { return data_dir() / "ui-language.json"; }

    framework::Result<framework::Json> call(const std::string& label, const std::string& command,
                                            framework::Json arguments = framework::Json::object());
    // Waits for every telemetry send and reads what the server received.
    RecordedEvents events();

private:
    ScratchFolder folder_;
    std::shared_ptr<OpenerLog> opener_ = std::make_shared<OpenerLog>();
    std::unique_ptr<DeliveryWorld> telemetry_;  // goes after the application, whose tasks use it
    std::unique_ptr<AppWorld> app_;
};

inline constexpr const char* kMainPage = "http://127.0.0.1:18787/index.html";

}  // namespace orlavo::testing
