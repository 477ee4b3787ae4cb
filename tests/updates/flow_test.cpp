// The whole update flow against a real HTTPS feed with a throw-away authority and packages signed by the real
// minisign: check, download with progress, verification, the held update, and its install over the AppImage.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.hpp"
#include "updates/support/update_feed.hpp"

namespace orlavo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Feed;
using testing::read_text;
using testing::recorded_steps;
using testing::write_text;

// Returns the last state JSON the check produced.
json check(testing::UpdatesWorld& world) { return testing::run_check(world); }

TEST(UpdateFlow, DownloadsVerifiesHoldsAndInstallsOverTheAppImage) {
    Feed feed;
    testing::DeliveryWorld delivery;
    auto options = feed.options();
    // Telemetry goes to the delivery world so that recorded_steps() can list the usage steps
    // afterwards.
    options.telemetry = delivery.telemetry;
    testing::UpdatesWorld world(options);
    auto last = check(world);
    EXPECT_EQ(last["state"], "ready");
    EXPECT_EQ(last["next"], "0.4.0");
    EXPECT_EQ(last["progress"], 0);
    // The held bytes stay in memory until the install: nothing is written beside the AppImage yet.
    feed.expect_untouched();

    auto states = world.states();
    // At least checking, downloading at 0, one progress step at 100 and ready.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front()["state"], "checking");
    EXPECT_EQ(states[1]["state"], "downloading");
    EXPECT_EQ(states[1]["progress"], 0);
    // The state before the last, ready, is the download at 100 percent.
    EXPECT_EQ(states[states.size() - 2]["progress"], 100);
    // From index 2 on, each progress value must be strictly higher than the one before, so no
    // percentage is reported twice (for example 0, 33, 67, 100).
    for (std::size_t i = 2; i + 1 < states.size(); ++i) {
        EXPECT_GT(states[i]["progress"].get<int>(), states[i - 1]["progress"].get<int>()) << "each percentage once";
    }

    auto info = world.call("updates_get");
    ASSERT_TRUE(info.has_value());
    // Both sides are dumped as OrderedJson, so key order and value types must match exactly,
    // including the notes returned per language as structured entries.
    EXPECT_EQ(info->dump(), framework::OrderedJson(
        {{"version", "0.3.3"}, {"state", "ready"}, {"next", "0.4.0"}, {"progress", 0},
         {"notes", framework::OrderedJson::parse(
             R"({"en":[{"body":"","kind":"nuevo","title":"Live captions"}],)"
             R"("es":[{"body":"","kind":"nuevo","title":"Subtítulos"}]})")}}).dump());

    // Further checks change nothing once an update is held.
    ASSERT_TRUE(world.call("updates_check").has_value());
    // A repeated check while an update is held adds no state.
    EXPECT_EQ(world.states().size(), states.size());

    auto restarted = world.call("updates_restart");
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    // The restart writes the package bytes over the AppImage with mode 0755, and the masked
    // comparison ignores file-type bits.
    EXPECT_EQ(read_text(feed.appimage), feed.package);
    auto info_after = platform::file_info(feed.appimage);
    ASSERT_TRUE(info_after.has_value());
    EXPECT_EQ(info_after->mode & 0777, 0755u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(feed.install_folder.path())) ++entries;
    // The install folder must hold only the AppImage afterwards.
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside the AppImage";
    EXPECT_EQ(world.restarts(), 1);
    {
        // download is read under download_mutex, the lock that goes with it; after the install
        // nothing is held any more.
        std::lock_guard lock(world.updates().download_mutex);
        EXPECT_FALSE(world.updates().download.has_value());
    }
    auto steps = recorded_steps(delivery);
    EXPECT_EQ(steps.usage, (std::vector<std::string>{"check/available", "download/ready", "install/launching",
                                                      "install/success"}));
    EXPECT_TRUE(steps.failed.empty());
}

TEST(UpdateFlow, FeedsThatOfferNothingNewerLeaveTheStateCurrent) {
    // An equal or older version gives exactly two states, checking then current, and nothing is
    // downloaded.
    for (const char* version : {"0.3.3", "0.3.2"}) {
        Feed feed;
        feed.publish(feed.manifest(version));
        testing::UpdatesWorld world(feed.options());
        auto last = check(world);
        EXPECT_EQ(last["state"], "current") << version;
        EXPECT_EQ(last["next"], nullptr);
        EXPECT_EQ(world.states().size(), 2u) << "checking, then current: no download";
        feed.expect_untouched();
    }
}

// Every refusal ends in "failed" with nothing held and nothing written next to the AppImage.
TEST(UpdateFlow, RefusesBadFeedsAndPackages) {
    // prepare changes the feed before the world exists; max_package_bytes keeps the real cap
    // except where a case lowers it.
    struct Case {
        const char* name;
        std::function<void(Feed&)> prepare;
        std::uint64_t max_package_bytes = kMaxPackageBytes;
    };
    // Wraps a manifest edit as a prepare step: it starts from the signed manifest, edits it and
    // publishes it.
    auto set_feed = [](std::function<void(json&)> change) {
        return [change](Feed& feed) {
            auto m = feed.manifest();
            change(m);
            feed.publish(m);
        };
    };
    auto entry = [](json& m) -> json& { return m["platforms"]["linux-x86_64"]; };
    Case cases[] = {
        {"feed not JSON", [](Feed& feed) { write_text(feed.www / "latest.json", "<html>"); }},
        {"feed without platforms", set_feed([](json& m) { m.erase("platforms"); })},
        {"version not semantic", set_feed([](json& m) { m["version"] = "0.4"; })},
        {"http download URL", set_feed([&](json& m) { entry(m)["url"] = "http://127.0.0.1:1/Orlavo.AppImage"; })},
        {"feed 404", [](Feed& feed) { fs::remove(feed.www / "latest.json"); }},
        {"10 MB of notes", set_feed([](json& m) { m["notes"] = std::string(10 * 1024 * 1024, 'n'); })},
        {"signature not minisign's", set_feed([&](json& m) { entry(m)["signature"] = "bm90IGEgc2lnbmF0dXJl"; })},
        {"signed by another key",
         [](Feed& feed) {
             // A second key pair produces a genuine minisign signature that does not match the
             // configured public key.
             testing::MinisignKeys other;
             auto m = feed.manifest();
             m["platforms"]["linux-x86_64"]["signature"] = other.sign_base64(feed.www / "Orlavo.AppImage");
             feed.publish(m);
         }},
        {"flipped byte in the package",
         [](Feed& feed) {
             auto m = feed.manifest();
             auto changed = feed.package;
             // The manifest was signed over the original bytes, so flipping the low bit of byte
             // 500 must fail verification.
             changed[500] ^= 0x01;
             write_text(feed.www / "Orlavo.AppImage", changed);
             feed.publish(m);
         }},
        {"package 404",
         [](Feed& feed) {
             auto m = feed.manifest();
             m["platforms"]["linux-x86_64"]["url"] = feed.server.url("/missing.AppImage");
             feed.publish(m);
         }},
        {"redirect to http",
         [](Feed& feed) {
             write_text(feed.www / "moved.AppImage.redirect", "http://127.0.0.1:" + std::to_string(feed.server.port()) +
                                                                  "/Orlavo.AppImage");
             auto m = feed.manifest();
             m["platforms"]["linux-x86_64"]["url"] = feed.server.url("/moved.AppImage");
             feed.publish(m);
         }},
        {"Content-Length over the cap",
         [](Feed& feed) {
             // The announced length, 2^40 bytes, is far above kMaxPackageBytes, so the download
             // must be refused on the header alone.
             write_text(feed.www / "huge.AppImage.claim", "1099511627776");
             auto m = feed.manifest();
             m["platforms"]["linux-x86_64"]["url"] = feed.server.url("/huge.AppImage");
             feed.publish(m);
         }},
        {"chunked body past the cap",
         [](Feed& feed) {
             // 300,000 bytes are sent chunked, with no announced length, against the cap of
             // 100,000 given below, so the limit must hold while bytes arrive.
             write_text(feed.www / "big.AppImage.chunked", std::string(300'000, 'z'));
             auto m = feed.manifest();
             m["platforms"]["linux-x86_64"]["url"] = feed.server.url("/big.AppImage");
             feed.publish(m);
         },
         100'000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh feed and world, so no case sees another case's files.
        Feed feed;
        c.prepare(feed);
        auto options = feed.options();
        options.max_package_bytes = c.max_package_bytes;
        testing::UpdatesWorld world(options);
        auto last = check(world);
        EXPECT_EQ(last["state"], "failed");
        EXPECT_EQ(last["next"], nullptr);
        {
            std::lock_guard lock(world.updates().download_mutex);
            EXPECT_FALSE(world.updates().download.has_value());
        }
        // With nothing held, a restart answers null.
        EXPECT_EQ(world.call("updates_restart")->dump(), "null");
        feed.expect_untouched();
    }
}

TEST(UpdateFlow, ChunkedDownloadReportsNoProgressUntilReady) {
    Feed feed;
    // After the rename the package is served without a Content-Length, so no percentage can be
    // computed and progress stays at 0 until ready.
    auto m = feed.manifest();  // signs the package, which is then served without a Content-Length
    fs::rename(feed.www / "Orlavo.AppImage", feed.www / "Orlavo.AppImage.chunked");
    feed.publish(m);
    testing::UpdatesWorld world(feed.options());
    EXPECT_EQ(check(world)["state"], "ready");
    std::vector<std::string> words;
    for (const auto& state : world.states()) {
        words.push_back(state["state"].get<std::string>() + " " + std::to_string(state["progress"].get<int>()));
    }
    EXPECT_EQ(words, (std::vector<std::string>{"checking 0", "downloading 0", "ready 0"}));
}

// ORLAVO_UPDATE_URL is honoured only when not packaged. Empty falls back to the configured feed
// ("current"), and an http URL ends in "failed".
TEST(UpdateFlow, FeedOverrideIsForDevelopmentBuildsOnly) {
    Feed feed;
    testing::TempFolder elsewhere;
    // The configured feed offers nothing; the override's feed offers 0.4.0.
    feed.publish(feed.manifest("0.3.3"));
    write_text(feed.www / "override.json", feed.manifest("0.4.0").dump());
    struct Case {
        const char* name;
        bool packaged;
        std::string url;
        const char* state;
    } cases[] = {
        {"release build ignores it", true, feed.server.url("/override.json"), "current"},
        {"development build follows it", false, feed.server.url("/override.json"), "ready"},
        {"development build, http", false, "http://127.0.0.1:1/latest.json", "failed"},
        {"development build, empty", false, "", "current"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = feed.options();
        options.packaged = c.packaged;
        options.environment["ORLAVO_UPDATE_URL"] = c.url;
        testing::UpdatesWorld world(options);
        EXPECT_EQ(check(world)["state"], c.state);
    }
}

TEST(UpdateFlow, FailedInstallKeepsTheOldAppImageAndTellsThePage) {
    Feed feed;
    testing::DeliveryWorld delivery;
    auto options = feed.options();
    options.telemetry = delivery.telemetry;
    // Without APPIMAGE there is nothing to install over, so the install step fails after a
    // successful download.
    options.environment.erase("APPIMAGE");
    testing::UpdatesWorld world(options);
    ASSERT_EQ(check(world)["state"], "ready");
    auto answered = world.call("updates_restart");
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->dump(), "null");
    EXPECT_EQ(world.restarts(), 0) << "no restart into the same failure";
    auto last = world.states().back();
    EXPECT_EQ(last["state"], "failed");
    EXPECT_EQ(last["next"], nullptr);
    feed.expect_untouched();
    auto steps = recorded_steps(delivery);
    EXPECT_EQ(steps.usage, (std::vector<std::string>{"check/available", "download/ready", "install/failed"}));
    ASSERT_EQ(steps.failed.size(), 1u);
    EXPECT_NE(steps.failed[0].find("\"install\""), std::string::npos) << steps.failed[0];
    // A later check may fetch it again.
    EXPECT_EQ(check(world)["state"], "ready");
}

TEST(UpdateFlow, WithoutAPublicKeyNothingChecks) {
    Feed feed;
    auto options = feed.options();
    // An empty public key leaves the updater disabled: checks answer null, no state is recorded,
    // the state stays idle and the feed server gets no request.
    options.pubkey = "";
    testing::UpdatesWorld world(options);
    start_updater(world.app());
    EXPECT_FALSE(world.updates().enabled.load());
    auto answered = world.call("updates_check");
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->dump(), "null");
    EXPECT_TRUE(world.states().empty());
    EXPECT_EQ(world.call("updates_get")->at("state"), "idle");
    EXPECT_TRUE(feed.server.requests().empty());
}

TEST(UpdateFlow, ReadyIsFinal) {
    Feed feed;
    testing::UpdatesWorld world(feed.options());
    ASSERT_EQ(check(world)["state"], "ready");
    auto before = world.states().size();
    // Once the state is ready, these calls record nothing and change neither the state nor next,
    // and a further download request answers null.
    set_state(world.app(), kFailed, std::nullopt, 0);
    set_state(world.app(), kDownloading, "9.9.9", 50);
    EXPECT_EQ(world.states().size(), before);
    auto info = world.call("updates_get");
    EXPECT_EQ(info->at("state"), "ready");
    EXPECT_EQ(info->at("next"), "0.4.0");
    EXPECT_EQ(world.call("updates_download")->dump(), "null");
}

}  // namespace
}  // namespace orlavo::updates
