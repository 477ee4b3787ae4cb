/*
 * Builds a signed update feed served by a test server, for the update tests. The constructor
 * writes the installed "old version" with mode 0755, places the package beside latest.json in www
 * and publishes the manifest. options() points an UpdatesWorld at that manifest, with the public
 * key, the server's CA file and APPIMAGE set. run_check starts a check and waits for it to end.
 * recorded_steps and updater_lines then read back what the updater sent to the delivery server and
 * what it logged.
 */
#include "updates/support/update_feed.hpp"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace orlavo::testing {

namespace fs = std::filesystem;
using nlohmann::json;

Feed::Feed() {
    fs::create_directories(www);
    write_text(appimage, "old version");
    fs::permissions(appimage, fs::perms(0755));
    write_text(www / "Orlavo.AppImage", package);
    publish();
}

// The signature is made when this runs, over the file currently served. A manifest must therefore
// be built after set_package, or it carries the old package's signature. url_suffix changes only
// the download URL, not the signed file.
json Feed::manifest(const std::string& version, const std::string& url_suffix) const {
    return {{"version", version},
            {"notes", kFeedNotes},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", server.url("/Orlavo.AppImage" + url_suffix)},
                {"signature", keys.sign_base64(www / "Orlavo.AppImage")}}}}}};
}

void Feed::publish(const json& feed) const { write_text(www / "latest.json", feed.dump()); }

// Rewrites only the served file; latest.json keeps whatever manifest was last published until
// publish is called again.
void Feed::set_package(const std::string& bytes) {
    package = bytes;
    write_text(www / "Orlavo.AppImage", package);
}

UpdatesWorldOptions Feed::options() const {
    UpdatesWorldOptions options;
    options.endpoints = {server.url("/latest.json")};
    options.pubkey = keys.public_key_base64();
    options.ca_file = server.ca_file().string();
    options.environment = {{"APPIMAGE", appimage.string()}};
    return options;
}

// Expects exactly one entry in the install folder, so a temporary file left beside the AppImage
// also fails.
void Feed::expect_untouched() const {
    EXPECT_EQ(read_text(appimage), "old version");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(install_folder.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// settle runs first so that every delivery has reached the server before its requests are read.
// Usage events become "stage/reason" strings, failure envelopes are kept whole and must mention
// "updates", and sorting makes the usage list independent of arrival order.
Steps recorded_steps(const DeliveryWorld& delivery) {
    delivery.settle();
    Steps steps;
    for (const auto& request : delivery.server.requests()) {
        if (request["path"] == "/i/v0/e/") {
            auto body = json::parse(request["body"].get<std::string>());
            if (body["event"] != "update_step") continue;
            steps.usage.push_back(body["properties"]["stage"].get<std::string>() + "/" +
                                  body["properties"]["reason"].get<std::string>());
        } else if (request["path"] == "/api/5/envelope/") {
            auto event = DeliveryWorld::envelope_event(request);
            if (event.dump().find("update_failed") == std::string::npos) continue;
            EXPECT_NE(event.dump().find("\"updates\""), std::string::npos) << event.dump();
            steps.failed.push_back(event.dump());
        }
    }
    std::sort(steps.usage.begin(), steps.usage.end());
    return steps;
}

// Waits for more than one new state after the check, with the last one current, ready or failed.
// For example, with 3 states before the call, it waits until there are at least 5. An empty state
// list gives null JSON.
json run_check(UpdatesWorld& world) {
    world.updates().enabled.store(true);
    auto before = world.states().size();
    auto answered = world.call("updates_check");
    EXPECT_TRUE(answered.has_value());
    EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] {
            auto seen = world.states();
            if (seen.size() <= before + 1) return false;
            auto state = seen.back()["state"];
            return state == "current" || state == "ready" || state == "failed";
        },
        std::chrono::seconds(60)));
    auto seen = world.states();
    return seen.empty() ? json() : seen.back();
}

// Keeps only the lines with the "[updater] " prefix, without their newlines.
std::vector<std::string> updater_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[updater] ")) lines.push_back(line);
    }
    return lines;
}

}  // namespace orlavo::testing
