// The tray menu computed from its key in both languages, the status read from the service's answers, the
// minutes shown, and the session ids that may become a page path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/menu.hpp"
#include "tray/overlay_finish.hpp"
#include "tray/rebuild_menu.hpp"
#include "tray/status.hpp"

namespace orlavo::tray {
namespace {

using framework::Json;
using framework::MenuEntry;

// One line per entry: "id|label|enabled" for items, "[x] id|label" for check items, "--" for separators.
std::vector<std::string> lines(const framework::Menu& menu) {
    std::vector<std::string> out;
    for (const MenuEntry& entry : menu.entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::separator: out.push_back("--"); break;
            case MenuEntry::Kind::check:
                // A check item shows its mark in front, and its enabled flag appears only when
                // false, as a trailing "|disabled", just as for a plain item.
                out.push_back(std::string(entry.checked ? "[x] " : "[ ] ") + entry.id + "|" + entry.text +
                              (entry.enabled ? "" : "|disabled"));
                break;
            // Plain items and any other kind fall here; an enabled item has no suffix.
            default: out.push_back(entry.id + "|" + entry.text + (entry.enabled ? "" : "|disabled")); break;
        }
    }
    return out;
}

// Parameters come in an order that suits the tests, while the aggregate below follows MenuKey's
// own field order: minutes, in_meeting, overlay, starting, login, english.
MenuKey key(bool english, bool in_meeting, std::optional<std::uint64_t> minutes = std::nullopt, bool overlay = false,
            bool starting = false, bool login = false) {
    return MenuKey{minutes, in_meeting, overlay, starting, login, english};
}

struct MenuCase {
    const char* name;
    MenuKey key;
    std::vector<std::string> expected;
};

TEST(TrayMenu, LayoutFollowsTheKeyInBothLanguages) {
    // Only a meeting adds the status, stop and overlay items. starting keeps the idle layout but
    // disables the start item and relabels it. login sets the check mark, and overlay changes a
    // label only while a meeting is shown. In the "starting, Spanish" case overlay is true, yet
    // nothing shows it because no meeting runs.
    const std::vector<MenuCase> cases = {
        {"idle, English", key(true, false),
         {"tray-start|Start meeting", "--", "tray-open|Open Orlavo", "--", "[ ] tray-autostart|Open at login", "--",
          "tray-quit|Quit Orlavo"}},
        {"idle, Spanish, start at log-in on", key(false, false, std::nullopt, false, false, true),
         {"tray-start|Comenzar la reunión", "--", "tray-open|Abrir Orlavo", "--",
          "[x] tray-autostart|Abrir al iniciar el equipo", "--", "tray-quit|Salir de Orlavo"}},
        {"starting, English", key(true, false, std::nullopt, false, true),
         {"tray-start|Starting…|disabled", "--", "tray-open|Open Orlavo", "--", "[ ] tray-autostart|Open at login",
          "--", "tray-quit|Quit Orlavo"}},
        {"starting, Spanish", key(false, false, std::nullopt, true, true),
         {"tray-start|Comenzando…|disabled", "--", "tray-open|Abrir Orlavo", "--",
          "[ ] tray-autostart|Abrir al iniciar el equipo", "--", "tray-quit|Salir de Orlavo"}},
        {"meeting of 12 min, overlay hidden, English", key(true, true, 12),
         {"tray-status|In a meeting · 12 min|disabled", "tray-stop|Finish and save", "tray-overlay|Show overlay", "--",
          "tray-open|Open Orlavo", "--", "[ ] tray-autostart|Open at login", "--", "tray-quit|Quit Orlavo"}},
        {"meeting without a start, overlay shown, Spanish", key(false, true, std::nullopt, true),
         {"tray-status|En reunión|disabled", "tray-stop|Finalizar y guardar", "tray-overlay|Ocultar overlay", "--",
          "tray-open|Abrir Orlavo", "--", "[ ] tray-autostart|Abrir al iniciar el equipo", "--",
          "tray-quit|Salir de Orlavo"}},
        // "starting" only matters while no meeting runs.
        {"meeting of 0 min while a start is pending, English", key(true, true, 0, false, true),
         {"tray-status|In a meeting · 0 min|disabled", "tray-stop|Finish and save", "tray-overlay|Show overlay", "--",
          "tray-open|Open Orlavo", "--", "[ ] tray-autostart|Open at login", "--", "tray-quit|Quit Orlavo"}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // menu_for depends on the key alone, so each case compares the complete line list,
        // separators included.
        EXPECT_EQ(lines(menu_for(c.key)), c.expected);
    }
}

TEST(TrayMenu, MinutesAreWrittenInDecimalWithoutLeadingZeros) {
    // The largest 64-bit value is printed in full, so minutes are formatted as plain decimal, with
    // no grouping or truncation.
    EXPECT_EQ(status_label(key(true, true, 18446744073709551615ULL)), "In a meeting · 18446744073709551615 min");
    EXPECT_EQ(status_label(key(false, true, 105)), "En reunión · 105 min");
}

struct StatusCase {
    const char* name;
    std::optional<backend::ControlResponse> answer;
    MeetingStatus expected;
};

// Builds a status-200 answer from a JSON body; the cases below show that 200 is the only status
// whose body is read.
backend::ControlResponse ok(const char* body) { return {200, Json::parse(body)}; }

TEST(TrayStatus, OnlyAnActiveAnswerWithAnUnsignedIntegerStartGivesMinutes) {
    // How an answer is read: active must be the boolean true, or the result is Idle. Then
    // started_at must be an unsigned integer that fits in 64 bits, or the result is Active without
    // minutes. So 1.5, "12", -3, 1e3, null and 2^64 all give Active. A missing answer, a
    // non-object body, and the statuses 500 and 201 give Idle.
    const std::vector<StatusCase> cases = {
        {"no answer", std::nullopt, Idle{}},
        {"active with a start", ok(R"({"active":true,"started_at":1700000000})"), ActiveSince{1700000000}},
        {"start 0", ok(R"({"active":true,"started_at":0})"), ActiveSince{0}},
        {"largest start", ok(R"({"active":true,"started_at":18446744073709551615})"),
         ActiveSince{18446744073709551615ULL}},
        {"start past 2^64", ok(R"({"active":true,"started_at":18446744073709551616})"), Active{}},
        {"fractional start", ok(R"({"active":true,"started_at":1.5})"), Active{}},
        {"start as text", ok(R"({"active":true,"started_at":"12"})"), Active{}},
        {"negative start", ok(R"({"active":true,"started_at":-3})"), Active{}},
        {"start in exponent form", ok(R"({"active":true,"started_at":1e3})"), Active{}},
        {"start null", ok(R"({"active":true,"started_at":null})"), Active{}},
        {"no start", ok(R"({"active":true})"), Active{}},
        {"inactive", ok(R"({"active":false,"started_at":1700000000})"), Idle{}},
        {"active as text", ok(R"({"active":"true","started_at":1700000000})"), Idle{}},
        {"active as 1", ok(R"({"active":1})"), Idle{}},
        {"body not an object", ok(R"([true])"), Idle{}},
        {"body not JSON (null)", backend::ControlResponse{200, nullptr}, Idle{}},
        {"status 500", backend::ControlResponse{500, Json::parse(R"({"active":true,"started_at":1})")}, Idle{}},
        {"status 201", backend::ControlResponse{201, Json::parse(R"({"active":true})")}, Idle{}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // MeetingStatus is compared as a whole, so both the alternative and its start value must
        // match.
        EXPECT_EQ(status_from_answer(c.answer), c.expected);
    }
}

TEST(TrayStatus, MinutesAreWholeAndNeverNegative) {
    using platform::Clock;
    // Builds a wall time a whole number of seconds from the epoch; a negative count gives a time
    // before it.
    auto at = [](std::int64_t seconds) { return Clock::WallTime(std::chrono::seconds(seconds)); };
    struct Case {
        std::uint64_t start;
        Clock::WallTime now;
        std::uint64_t minutes;
    };
    // Minutes are the elapsed seconds divided by 60 and rounded down. From 1000, 1060 gives 60 s
    // and 1 min, and 1779 gives 779 s and 12 min. A start later than now gives 0, not a wrapped
    // huge value. In the last case, 600.999 s after a start of 0 gives 10 min, so the fraction of
    // a second is dropped.
    const std::vector<Case> cases = {
        {1000, at(1000), 0},  {1000, at(1059), 0},          {1000, at(1060), 1},
        {1000, at(1000 + 12 * 60 + 59), 12},
        {5000, at(1000), 0},  // the service's clock is ahead of ours
        {0, at(-1), 0},       // our clock reads before the epoch
        {18446744073709551615ULL, at(1000), 0},
        {0, Clock::WallTime(std::chrono::duration_cast<Clock::WallTime::duration>(std::chrono::seconds(600))) +
                std::chrono::milliseconds(999),
         10},
    };
    for (const Case& c : cases) {
        // The trace prints the start and the raw tick count of now, so a failing case can be
        // identified.
        SCOPED_TRACE(::testing::Message() << c.start << " to " << c.now.time_since_epoch().count());
        EXPECT_EQ(minutes_since(c.start, c.now), c.minutes);
    }
}

TEST(SessionId, OnlyShortIdsOfSafeCharactersPass) {
    // 128 characters is the longest id accepted; the 129-character id below is refused.
    const std::string longest(128, 'a');
    for (std::string_view id : {std::string_view("a"), std::string_view("3f2b-9C_x"), std::string_view(longest)}) {
        EXPECT_TRUE(is_session_id(id)) << id;
    }
    const std::string too_long(129, 'a');
    for (std::string_view id : {std::string_view(""), std::string_view(too_long), std::string_view("a/b"),
                                std::string_view(".."), std::string_view("a b"), std::string_view("a?b"),
                                std::string_view("a%2Fb"), std::string_view("é"), std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(is_session_id(id)) << id;
    }
}

}  // namespace
}  // namespace orlavo::tray
