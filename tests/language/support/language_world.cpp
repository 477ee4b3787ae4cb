#include "language/support/language_world.hpp"

namespace orlavo::testing {

std::vector<std::string> OpenerLog::links() {
    std::lock_guard lock(mutex);
    return opened;
}

void OpenerLog::fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex);
    failure = std::move(error);
}

std::vector<nlohmann::json> RecordedEvents::usage_named(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& body : usage) {
        if (body.value("event", "") == event) out.push_back(body);
    }
    return out;
}

LanguageWorld::LanguageWorld(LanguageWorldOptions options) {
    if (options.telemetry) telemetry_ = std::make_unique<DeliveryWorld>();
    auto log = opener_;
    app_ = std::make_unique<AppWorld>(std::nullopt, [log](framework::Builder& builder) {
        builder.plugin(std::make_shared<framework::OpenerPlugin>([log](const std::string& url) -> framework::Result<void> {
            std::lock_guard lock(log->mutex);
            if (log->failure) return std::unexpected(*log->failure);
            log->opened.push_back(url);
            return {};
        }));
    });
    shell().data_dir = data_dir();
    app_->set_language(options.language);
    if (telemetry_) app_->app().manage(telemetry_->telemetry);
    auto main_window = app_->app().window_builder("main", kMainPage).visible(options.main_visible).build();
    EXPECT_TRUE(main_window.has_value()) << (main_window ? "" : main_window.error());
    app_->open_window("overlay", kOverlayPage);
    if (options.splash) app_->open_window("splash", framework::app_page_url("index.html"));
}

framework::Result<framework::Json> LanguageWorld::call(const std::string& label, const std::string& command,
                                                       framework::Json arguments) {
    return backend().call(label, command, std::move(arguments));
}

RecordedEvents LanguageWorld::events() {
    RecordedEvents out;
    if (!telemetry_) return out;
    telemetry_->settle();
    for (const auto& request : telemetry_->server.requests()) {
        if (request["path"] == "/i/v0/e/") {
            out.usage.push_back(nlohmann::json::parse(request["body"].get<std::string>()));
        } else if (request["path"] == "/api/5/envelope/") {
            out.errors.push_back(DeliveryWorld::envelope_event(request));
        }
    }
    return out;
}

}  // namespace orlavo::testing
