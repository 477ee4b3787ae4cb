// ui_language_changed through the dispatcher: the file's exact bytes, the menu of "main" in the language now
// in force (the system's for "system"), no work for the choice already held, and nothing at all for
// invalid values or other callers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "language/support/language_world.hpp"
#include "main/app_menu.hpp"
#include "main/ui_language_changed.hpp"

namespace orlavo::main {
namespace {

using framework::Json;
using framework::Menu;
using framework::Result;
using orlavo::testing::LanguageWorld;
using orlavo::testing::LanguageWorldOptions;

// The process's locale variables for one test, restored afterwards (set before any application thread runs).
class SystemLanguage {
public:
    // Each of the four locale variables is saved and then cleared, so only LANG (when given) is
    // left to name the system's language. A null lang leaves all four unset, which the cases treat
    // as a system with no languages and so English.
    explicit SystemLanguage(const char* lang) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // An unset variable is saved as nullopt rather than as an empty string, so the
            // destructor unsets it again instead of leaving an empty value behind.
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        if (lang != nullptr) ::setenv("LANG", lang, 1);
    }
    // The variables belong to the whole process, so they are put back for the tests that run after
    // this one in the same binary.
    ~SystemLanguage() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    // LANG is cleared too, so a null lang really means no language, not the runner's inherited
    // one.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The file is read in binary so the comparison sees its exact bytes, with nothing added such as a
// newline. It returns nullopt when the file cannot be opened, which is how the tests assert that
// no file was written.
std::optional<std::string> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The menu stays nullopt until something sets one, so the tests read nullopt as meaning no rebuild
// happened.
std::optional<Menu> main_menu(LanguageWorld& world) { return world.backend().window("main")->menu; }

// The expected menu comes from the same build_app_menu used by the code under test. The tests
// therefore compare against its output rather than a menu written out by hand.
Menu app_menu(LanguageWorld& world, bool english) { return *build_app_menu(world.app().app(), english); }

// For example, SystemInSpanish starts at "es", sends "system" with LANG=es_MX.UTF-8, and expects
// the file to hold "system" in quotes (8 bytes) and the non-English menu.
struct ChoiceCase {
    const char* name;
    const char* start;
    const char* chosen;
    const char* system_lang;  // LANG for the system's languages; null for none (English)
    const char* bytes;
    bool english_menu;
};

class ChosenLanguage : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChosenLanguage, IsStoredAsOneJsonStringAndRebuildsTheMainMenu) {
    const auto& c = GetParam();
    // This is built before the world, so the variables are set before any application thread
    // starts. Objects are destroyed in reverse order, so they are restored only after the world is
    // gone.
    SystemLanguage system(c.system_lang);
    LanguageWorld world({.language = c.start});
    EXPECT_EQ(world.call("main", "ui_language_changed", {{"language", c.chosen}}), Result<Json>(nullptr));
    EXPECT_EQ(world.shell().current_language(), c.chosen);
    EXPECT_EQ(file_bytes(world.language_file()), std::optional<std::string>(c.bytes));
    EXPECT_EQ(main_menu(world), std::optional<Menu>(app_menu(world, c.english_menu)));
    // Any ".tmp" sibling the write may use must be gone once the call returns.
    EXPECT_FALSE(std::filesystem::exists(world.language_file().string() + ".tmp"));
}

// The lambda names each instance after its case, for example Cases/ChosenLanguage.Spanish/…
INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenLanguage,
    ::testing::Values(ChoiceCase{"Spanish", "en", "es", "en_US.UTF-8", "\"es\"", false},
                      ChoiceCase{"English", "es", "en", "es_ES.UTF-8", "\"en\"", true},
                      ChoiceCase{"SystemInSpanish", "es", "system", "es_MX.UTF-8", "\"system\"", false},
                      ChoiceCase{"SystemInEnglish", "es", "system", "en_GB.UTF-8", "\"system\"", true},
                      ChoiceCase{"SystemWithoutLanguages", "en", "system", nullptr, "\"system\"", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UiLanguageChanged, TheChoiceAlreadyHeldWritesNothingAndKeepsTheMenu) {
    LanguageWorld world({.language = "en"});
    EXPECT_EQ(world.call("main", "ui_language_changed", {{"language", "en"}}), Result<Json>(nullptr));
    // Starting at "en" and choosing "en" creates no file and leaves the menu unset.
    EXPECT_FALSE(std::filesystem::exists(world.language_file()));
    EXPECT_EQ(main_menu(world), std::nullopt);

    ASSERT_EQ(world.call("main", "ui_language_changed", {{"language", "es"}}), Result<Json>(nullptr));
    ASSERT_EQ(file_bytes(world.language_file()), std::optional<std::string>("\"es\""));
    // Mark the file and the menu: a second "es" must touch neither.
    std::ofstream(world.language_file(), std::ios::binary | std::ios::trunc) << "marker";
    const Menu marked{{framework::MenuEntry::item("marker", "Marker")}};
    // The menu is set directly on the application's window, so any rebuild would replace the
    // marked menu.
    ASSERT_TRUE(world.app().app().get_window("main")->set_menu(marked));
    EXPECT_EQ(world.call("main", "ui_language_changed", {{"language", "es"}}), Result<Json>(nullptr));
    EXPECT_EQ(file_bytes(world.language_file()), std::optional<std::string>("marker"));
    EXPECT_EQ(main_menu(world), std::optional<Menu>(marked));
}

// The handler is called directly with a guard that only counts. If asked stays 0, the value was
// rejected before the origin check. The values cover other languages, other cases, stray
// whitespace, non-strings and a missing value (nullopt), and each call still returns success.
TEST(UiLanguageChanged, InvalidValuesAreIgnoredBeforeTheGuardIsAsked) {
    LanguageWorld world({.language = "en"});
    const std::optional<Json> invalid[] = {
        Json("fr"), Json("ES"), Json("Es"), Json(" es"), Json("es\n"), Json("english"), Json(""), Json(1),
        Json(true), Json(nullptr), Json::array({"es"}), Json{{"language", "es"}}, std::nullopt,
    };
    int asked = 0;
    OriginGuard counting = [&](OriginScope) -> std::expected<void, std::string> {
        ++asked;
        return {};
    };
    for (const auto& value : invalid) {
        EXPECT_TRUE(ui_language_changed(counting, world.app().app(), value)) << (value ? value->dump() : "missing");
    }
    EXPECT_EQ(asked, 0);
    // Through the dispatcher too: a missing member, null, a number.
    for (const Json& arguments : {Json::object(), Json{{"language", nullptr}}, Json{{"language", 7}}}) {
        EXPECT_EQ(world.call("main", "ui_language_changed", arguments), Result<Json>(nullptr)) << arguments;
    }
    EXPECT_EQ(world.shell().current_language(), "en");
    EXPECT_FALSE(std::filesystem::exists(world.language_file()));
    EXPECT_EQ(main_menu(world), std::nullopt);
}

TEST(UiLanguageChanged, OnlyTheMainInterfaceChangesTheChoice) {
    LanguageWorld world({.language = "en"});
    std::vector<OriginScope> asked;
    // This guard records the scope it is asked for and refuses. The handler asks once, for
    // main_window, and still reports success.
    OriginGuard refusing = [&](OriginScope scope) -> std::expected<void, std::string> {
        asked.push_back(scope);
        return std::unexpected(std::string("Unauthorized origin."));
    };
    EXPECT_TRUE(ui_language_changed(refusing, world.app().app(), Json("es")));
    EXPECT_EQ(asked, std::vector<OriginScope>{OriginScope::main_window});

    EXPECT_EQ(world.call("overlay", "ui_language_changed", {{"language", "es"}}), Result<Json>(nullptr));
    EXPECT_EQ(world.shell().current_language(), "en");
    EXPECT_FALSE(std::filesystem::exists(world.language_file()));
    EXPECT_EQ(main_menu(world), std::nullopt);
}

TEST(UiLanguageChanged, AFileThatCannotBeWrittenLeavesTheChoiceForThisLaunch) {
    LanguageWorld world({.language = "en"});
    // A regular file takes the data folder's path, so the language file cannot be created beneath
    // it. The choice still takes effect for this launch, and the blocking file keeps its bytes.
    std::ofstream(world.data_dir()) << "a file where the data folder should be";
    EXPECT_EQ(world.call("main", "ui_language_changed", {{"language", "es"}}), Result<Json>(nullptr));
    EXPECT_EQ(world.shell().current_language(), "es");
    EXPECT_EQ(main_menu(world), std::optional<Menu>(app_menu(world, false)));
    EXPECT_EQ(file_bytes(world.data_dir()), std::optional<std::string>("a file where the data folder should be"));
}

}  // namespace
}  // namespace orlavo::main
