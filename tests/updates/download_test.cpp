// The download of an offered update against a real HTTPS server: hostile answers end in "failed" and leave the
// flow usable, each failure line tells its cause apart, and progress and its standard-error lines follow the
// bytes as they arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/unused_port.hpp"
#include "updates/support/update_feed.hpp"

namespace orlavo::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Feed;
using testing::write_text;

bool contains_ignoring_case(std::string text, std::string part) {
    auto lower = [](std::string& s) {
        std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(text);
    lower(part);
    return text.find(part) != std::string::npos;
}

// An answer that announces far more than the cap, or more than memory can hold, is refused without reserving
// any of it; the flow ends in "failed" with its line and telemetry, and the next check downloads as usual.
TEST(UpdateDownload, HugeAnnouncedLengthsFailTheDownloadAndALaterCheckWorks) {
    struct Case {
        const char* name;
        std::string answer;  // status line, then header lines
        std::string error_line;
    } cases[] = {
        {"404 announcing 10^15 bytes", "404\nContent-Length: 1000000000000000",
         "[updater] Download request failed with status: 404"},
        {"404 announcing 2^64-1 bytes", "404\nContent-Length: 18446744073709551615",
         "[updater] Download request failed with status: 404"},
        {"302 without a Location announcing 10^15 bytes", "302\nContent-Length: 1000000000000000",
         "[updater] Download request failed with status: 302"},
        {"200 announcing 2^64-1 bytes", "200\nContent-Length: 18446744073709551615",
         "[updater] Download request failed: the answer is larger than the limit of 1073741824 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        write_text(feed.www / "huge.AppImage.answer", c.answer + "\n");
        auto bad = feed.manifest();
        bad["platforms"]["linux-x86_64"]["url"] = feed.server.url("/huge.AppImage");
        feed.publish(bad);
        testing::DeliveryWorld delivery;
        auto options = feed.options();
        options.telemetry = delivery.telemetry;
        testing::UpdatesWorld world(options);

        ::testing::internal::CaptureStderr();
        auto last = testing::run_check(world);
        auto lines = testing::updater_lines(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(last["state"], "failed");
        EXPECT_EQ(lines, (std::vector<std::string>{"[updater] state: checking", "[updater] state: downloading 0.4.0 0%",
                                                   c.error_line, "[updater] state: failed"}));
        auto steps = testing::recorded_steps(delivery);
        EXPECT_EQ(steps.usage, (std::vector<std::string>{"check/available", "download/failed"}));
        ASSERT_EQ(steps.failed.size(), 1u);
        EXPECT_NE(steps.failed[0].find("\"download\""), std::string::npos) << steps.failed[0];

        feed.publish();
        EXPECT_EQ(testing::run_check(world)["state"], "ready");
        feed.expect_untouched();
    }
}

// The most address space this process has held (VmPeak), in bytes.
std::uint64_t peak_address_space() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmPeak:")) return std::stoull(line.substr(7)) * 1024;
    }
    ADD_FAILURE() << "no VmPeak in /proc/self/status";
    return 0;
}

struct LargeErrorAnswer {
    const char* status;
    std::uint64_t announced;
};
void PrintTo(const LargeErrorAnswer& answer, std::ostream* out) {
    *out << answer.status << " announcing " << answer.announced << " bytes";
}

// An error answer's announced length is believable (under the cap) and still reserves nothing: only a download
// that will be taken in gets memory ahead of its bytes. A reservation would not fail here, so nothing but the
// process's own size can show it, and each case runs in a process of its own (VmPeak never comes down). A
// first check with a small announcement starts the threads and pools that the second one uses, so that the
// second's growth is its own.
class ErrorAnswerMemory : public ::testing::TestWithParam<LargeErrorAnswer> {};

TEST_P(ErrorAnswerMemory, AnAnnouncedLengthUnderTheCapReservesNothing) {
    const auto& answer = GetParam();
    ASSERT_LT(answer.announced, updates::kMaxPackageBytes);
    Feed feed;
    auto offer = feed.manifest();
    offer["platforms"]["linux-x86_64"]["url"] = feed.server.url("/large.AppImage");
    feed.publish(offer);
    testing::UpdatesWorld world(feed.options());

    write_text(feed.www / "large.AppImage.answer", std::string(answer.status) + "\nContent-Length: 10\n");
    EXPECT_EQ(testing::run_check(world)["state"], "failed");
    write_text(feed.www / "large.AppImage.answer",
               std::string(answer.status) + "\nContent-Length: " + std::to_string(answer.announced) + "\n");
    const std::uint64_t before = peak_address_space();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::run_check(world)["state"], "failed");
    auto lines = testing::updater_lines(::testing::internal::GetCapturedStderr());
    const std::uint64_t grown = peak_address_space() - before;
    EXPECT_LT(grown, answer.announced / 4) << "the process grew by " << grown / (1024 * 1024) << " MiB";
    EXPECT_NE(std::ranges::find(lines, "[updater] Download request failed with status: " + std::string(answer.status)),
              lines.end())
        << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(UpdateDownload, ErrorAnswerMemory,
                         ::testing::Values(LargeErrorAnswer{"404", 850'000'000}, LargeErrorAnswer{"500", 900'000'000}),
                         [](const auto& param_info) { return std::string("Status") + param_info.param.status; });

// The same words for every transport failure, followed by libcurl's own account of it.
TEST(UpdateDownload, TransportFailureLinesNameTheirCause) {
    Feed feed;
    testing::HttpsServer stranger{"files"};  // its certificate comes from an authority the client does not trust
    write_text(feed.www / "moved.AppImage.redirect",
               "http://127.0.0.1:" + std::to_string(feed.server.port()) + "/Orlavo.AppImage");
    struct Case {
        const char* name;
        std::string url;
        const char* cause;
    } cases[] = {
        {"redirect to http", feed.server.url("/moved.AppImage"), "http"},
        {"untrusted certificate", stranger.url("/Orlavo.AppImage"), "certificate"},
        {"host does not answer",
         "https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/Orlavo.AppImage", "connect"},
    };
    constexpr std::string_view kPrefix = "[updater] Download request failed: the server could not be reached over https (";
    std::vector<std::string> failures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = feed.manifest();
        m["platforms"]["linux-x86_64"]["url"] = c.url;
        feed.publish(m);
        testing::UpdatesWorld world(feed.options());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(testing::run_check(world)["state"], "failed");
        auto lines = testing::updater_lines(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
        const auto& line = lines[2];
        ASSERT_TRUE(line.starts_with(kPrefix) && line.ends_with(")") && line.size() > kPrefix.size() + 1) << line;
        EXPECT_TRUE(contains_ignoring_case(line.substr(kPrefix.size()), c.cause)) << line;
        failures.push_back(line);
    }
    std::ranges::sort(failures);
    EXPECT_EQ(std::ranges::adjacent_find(failures), failures.end()) << "each cause reads differently";
}

// 1,000 bytes in pieces of 333, 333 and 334 give 33, 67 and 100 percent, each reported and logged once. The server
// sends each piece only once the page has seen the one before, so no two pieces arrive together.
TEST(UpdateDownload, ProgressRoundsToTheNearestPercentAndEachStateIsLogged) {
    Feed feed;
    feed.set_package(std::string(1000, 'p'));
    feed.publish(feed.manifest("0.4.0", "?pieces=333,333,334"));
    testing::UpdatesWorld world(feed.options());
    world.updates().enabled.store(true);
    auto progress_seen = [&](int percent) {
        return framework::headless::HeadlessBackend::wait_until(
            [&] {
                auto states = world.states();
                return std::ranges::any_of(states, [&](const json& s) { return s["progress"] == percent; });
            },
            std::chrono::seconds(60));
    };

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(world.call("updates_check").has_value());
    EXPECT_TRUE(progress_seen(33));
    write_text(feed.www / "Orlavo.AppImage.next-1", "");
    EXPECT_TRUE(progress_seen(67));
    write_text(feed.www / "Orlavo.AppImage.next-2", "");
    EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] { return !world.states().empty() && world.states().back()["state"] == "ready"; }, std::chrono::seconds(60)));
    auto lines = testing::updater_lines(::testing::internal::GetCapturedStderr());

    std::vector<std::string> words;
    for (const auto& state : world.states()) {
        words.push_back(state["state"].get<std::string>() + " " + std::to_string(state["progress"].get<int>()));
    }
    EXPECT_EQ(words, (std::vector<std::string>{"checking 0", "downloading 0", "downloading 33", "downloading 67",
                                               "downloading 100", "ready 0"}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[updater] state: checking",
                         "[updater] state: downloading 0.4.0 0%",
                         "[updater] state: downloading 0.4.0 33%",
                         "[updater] state: downloading 0.4.0 67%",
                         "[updater] state: downloading 0.4.0 100%",
                         "[updater] state: ready 0.4.0",
                     }));
}

}  // namespace
}  // namespace orlavo::updates
