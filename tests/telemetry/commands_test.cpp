// The consent commands and the overlay's script-error command, with the origin guard's answer given.

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "telemetry/commands.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono_literals;
using testing::DeliveryWorld;
using testing::TelemetryWorld;

// Admits only the given scope and remembers every scope it was asked for.
struct Guard {
    // The one scope this guard lets through; every other scope gets the "Unauthorized origin."
    // error.
    main::OriginScope admitted;
    std::vector<main::OriginScope> asked;
    OriginGuard check() {
        return [this](main::OriginScope scope) -> std::expected<void, std::string> {
            asked.push_back(scope);
            if (scope == admitted) return {};
            return std::unexpected(std::string("Unauthorized origin."));
        };
    }
};

// Each command takes the shell, whose language picks the text of its refusals.
std::shared_ptr<Shell> shell_in(const std::string& language) {
    auto shell = std::make_shared<Shell>();
    shell->language = language;
    return shell;
}

TEST(ConsentCommands, OnlyTheMainWindowReadsOrChangesConsent) {
    TelemetryWorld world;
    world.write_consent(true, true);
    auto telemetry = world.load();
    Guard overlay{main::OriginScope::overlay, {}};
    EXPECT_EQ(telemetry_get_consent(overlay.check(), *telemetry), std::unexpected(std::string("Unauthorized origin.")));
    EXPECT_EQ(telemetry_set_consent(overlay.check(), *telemetry, *shell_in("en"), {{"usage", false}, {"errors", false}}),
              std::unexpected(std::string("Unauthorized origin.")));
    // Both commands ask the guard for the main-window scope, and neither gets past it.
    EXPECT_EQ(overlay.asked,
              (std::vector<main::OriginScope>{main::OriginScope::main_window, main::OriginScope::main_window}));
    // The refused set changed nothing, so usage consent is still on.
    EXPECT_TRUE(consent_snapshot(*telemetry).usage);

    Guard main_window{main::OriginScope::main_window, {}};
    auto record = telemetry_get_consent(main_window.check(), *telemetry);
    ASSERT_TRUE(record);
    // The main window gets the stored record with its keys in the order usage, errors,
    // anonymousId.
    EXPECT_EQ(record->dump(), std::string(R"({"usage":true,"errors":true,"anonymousId":")") + testing::stored_id + "\"}");
}

TEST(ConsentCommands, SetConsentRefusesAnythingButTwoBooleansInTheUsersLanguage) {
    TelemetryWorld world;
    world.write_consent(true, true);
    auto telemetry = world.load();
    Guard main_window{main::OriginScope::main_window, {}};
    // Each is refused: null, an array, a string, a lone key, errors given as a string, and usage
    // given as the number 1 rather than a boolean.
    const nlohmann::json invalid[] = {
        nullptr, nlohmann::json::array(), "usage", {{"usage", true}}, {{"usage", true}, {"errors", "false"}},
        {{"usage", 1}, {"errors", false}},
    };
    for (const auto& value : invalid) {
        EXPECT_EQ(telemetry_set_consent(main_window.check(), *telemetry, *shell_in("en"), value),
                  std::unexpected(std::string("Invalid preferences.")))
            << value;
    }
    // The Spanish shell gets the Spanish text of the same refusal.
    EXPECT_EQ(telemetry_set_consent(main_window.check(), *telemetry, *shell_in("es"), {{"usage", true}}),
              std::unexpected(std::string("Preferencias inválidas.")));
    // No refused call wrote the file: it still matches the consent held in memory.
    EXPECT_EQ(world.read_settings(), serialize_settings(consent_snapshot(*telemetry)));
}

TEST(ConsentCommands, SetConsentKeepsTheIdentityAndAccountOrMakesAnIdentity) {
    TelemetryWorld world;
    world.write_settings(std::string(R"({"usage":true,"errors":true,"anonymousId":")") + testing::stored_id +
                         R"(","account":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})");
    auto telemetry = world.load();
    Guard main_window{main::OriginScope::main_window, {}};
    // The given "anonymousId" is ignored; the stored identity and account are kept.
    auto changed = telemetry_set_consent(main_window.check(), *telemetry, *shell_in("en"),
                                         {{"usage", false}, {"errors", true}, {"anonymousId", "ignored"}});
    ASSERT_TRUE(changed);
    const std::string expected = std::string(R"({"usage":false,"errors":true,"anonymousId":")") +
                                 testing::stored_id + R"(","account":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})";
    EXPECT_EQ(changed->dump(), expected);
    EXPECT_EQ(world.read_settings(), expected);

    TelemetryWorld invalid;
    invalid.write_settings("not a record");
    // "not a record" cannot be read, so this telemetry starts with no identity, and setting
    // consent has to make one.
    auto empty = invalid.load();
    auto chosen = telemetry_set_consent(main_window.check(), *empty, *shell_in("en"), {{"usage", true}, {"errors", false}});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->dump(), R"({"usage":true,"errors":false,"anonymousId":"00010203-0405-4607-8809-0a0b0c0d0e0f"})");
    EXPECT_EQ(invalid.read_settings(), chosen->dump());
    EXPECT_TRUE(recorded_settings_path(*empty));
}

// A random source whose first use waits until the test lets it go.
class GatedRandom final : public platform::RandomSource {
public:
    // Signals that it was entered, then blocks for up to 10 s until release, so a test that never
    // releases still goes on. The bytes are always 0x5a.
    void fill(std::span<std::byte> bytes) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 10s, [this] { return released_; });
        for (auto& byte : bytes) byte = std::byte{0x5a};
    }
    // False when no fill began within 10 s.
    bool wait_entered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TEST(ConsentCommands, SetConsentCannotRollBackAnIdentityStoredWhileItRuns) {
    TelemetryWorld world;
    world.write_settings("not a record");  // no identity yet: the command makes one with the random source
    GatedRandom random;
    LoadOptions options;
    options.environment = platform::Environment{};
    options.clock = &world.clock;
    options.random = &random;
    // Loads with the gated random source, so making the identity stalls inside fill until the test
    // releases it.
    auto telemetry = Telemetry::load(world.data_dir(), world.backend_dir(), "0.3.3", false, std::move(options));

    Guard main_window{main::OriginScope::main_window, {}};
    std::expected<nlohmann::ordered_json, std::string> chosen;
    std::thread command([&] {
        chosen = telemetry_set_consent(main_window.check(), *telemetry, *shell_in("en"),
                                       {{"usage", false}, {"errors", true}});
    });
    const Settings switched{testing::stored_id, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", true, true};
    std::expected<Settings, std::string> stored;
    std::thread account_switch;
    if (random.wait_entered()) {
        // The command reads, changes and stores the record in one hold of the consent lock, so the account
        // switch that comes now is stored after it, not written over by a record made from an older copy.
        EXPECT_FALSE(std::unique_lock(telemetry->settings_mutex, std::try_to_lock).owns_lock())
            << "the command makes its record outside the consent lock";
        account_switch = std::thread([&] { stored = set_consent(*telemetry, switched); });
    } else {
        ADD_FAILURE() << "the command never made an identity";
    }
    // Releasing lets the command finish its record and drop the consent lock; only then can the
    // account switch, which waits on that lock, store its own record.
    random.release();
    command.join();
    if (account_switch.joinable()) account_switch.join();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(stored);
    // Both the memory and the file hold the switch's record, so the command's older record did not
    // overwrite it.
    EXPECT_EQ(consent_snapshot(*telemetry), switched);
    EXPECT_EQ(world.read_settings(), serialize_settings(switched));
}

TEST(ConsentCommands, AFailedWriteChangesNothingAndAnswersTheWriteError) {
    TelemetryWorld world;
    world.write_consent(true, true);
    auto telemetry = world.load();
    std::filesystem::remove(world.settings_file());
    // A folder now stands where the settings file was.
    std::filesystem::create_directory(world.settings_file());  // the rename over it fails
    Guard main_window{main::OriginScope::main_window, {}};
    auto failed = telemetry_set_consent(main_window.check(), *telemetry, *shell_in("en"), {{"usage", false}, {"errors", false}});
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    // The answer is the write error, not the validation message.
    EXPECT_NE(failed.error(), "Invalid preferences.");
    EXPECT_TRUE(consent_snapshot(*telemetry).usage);
    // Both consents in memory keep their old values after the failed write.
    EXPECT_TRUE(telemetry->errors_consent.load());
}

TEST(OverlayErrorCommand, RecordsTheErrorOnlyForTheOverlayAndAlwaysAnswersNull) {
    DeliveryWorld world;
    Guard main_window{main::OriginScope::main_window, {}};
    // A refused caller still gets null rather than an error.
    EXPECT_EQ(telemetry_overlay_error(main_window.check(), *world.telemetry), nullptr);
    // The command asks the guard only for the overlay scope.
    EXPECT_EQ(main_window.asked, (std::vector<main::OriginScope>{main::OriginScope::overlay}));
    {
        std::lock_guard lock(world.telemetry->pending_mutex);
        // The refusal queued nothing to send.
        EXPECT_TRUE(world.telemetry->pending.empty());
    }
    Guard overlay{main::OriginScope::overlay, {}};
    EXPECT_EQ(telemetry_overlay_error(overlay.check(), *world.telemetry), nullptr);
    // Settling lets the one send from the admitted call reach the server.
    world.settle();
    auto requests = world.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    auto event = DeliveryWorld::envelope_event(requests[0]);
    EXPECT_EQ(event["message"], "ov_overlay_script_error");
    // The report carries only a fixed message and the overlay area tag.
    EXPECT_EQ(event["tags"], (nlohmann::json{{"area", "overlay"}}));
}

}  // namespace
}  // namespace orlavo::telemetry
