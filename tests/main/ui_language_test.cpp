#include "main/ui_language.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace orlavo::main {
namespace {

TEST(UiIsEnglish, StoredChoiceThenFirstDecidingPreferredLanguage) {
    struct Case {
        const char* choice;
        std::vector<std::string> preferred;
        bool english;
    };
    const std::vector<Case> cases{
        {"system", {"fr-FR", "es-MX", "en-US"}, false},  // the first that decides wins
        {"system", {"fr-FR", "en-US", "es-MX"}, true},
        {"system", {"EN_gb"}, true},                     // underscore, any letter case
        {"system", {"ES"}, false},                       // a name without separator is its own subtag
        {"system", {"eng-US", "e", "es_"}, false},       // three- and one-letter subtags are skipped
        {"system", {"eng-US", "e", "spa"}, true},        // only such names: English
        {"system", {"-es", "_es", "es-"}, false},        // an empty subtag is skipped; "es-" decides
        {"system", {"de-DE", "fr"}, true},               // nothing decides
        {"system", {}, true},
        {"es", {"en-US", "en-GB"}, false},
        {"en", {"es-ES", "es-MX"}, true},
        {"ES", {"fr-FR", "es-MX"}, false},               // not a stored "es": follows the system
        {"", {"es"}, false},
        {"garbage", {}, true},
    };
    for (const auto& [choice, preferred, english] : cases) {
        EXPECT_EQ(ui_is_english(choice, preferred), english) << "choice " << choice;
    }
}

TEST(UiIsEnglish, ReadsTheShellsChoiceUnderItsLock) {
    Shell shell;
    const std::vector<std::string> spanish_system{"es-ES"};
    EXPECT_FALSE(ui_is_english(shell, spanish_system));

    // Writers replace the choice under the lock while readers ask (clean under ThreadSanitizer).
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard lock(shell.language_mutex);
            shell.language = i % 2 ? "en" : "es";
        }
    });
    for (int i = 0; i < 2000; ++i) ui_is_english(shell, spanish_system);
    writer.join();
    {
        std::lock_guard lock(shell.language_mutex);
        shell.language = "en";
    }
    EXPECT_TRUE(ui_is_english(shell, spanish_system));
}

TEST(UiIsEnglish, AsksForTheSystemLanguagesOnEveryCall) {
    Shell shell;
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANGUAGE", "es_MX:en", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_FALSE(ui_is_english(shell));
    ::setenv("LANGUAGE", "en", 1);
    EXPECT_TRUE(ui_is_english(shell)) << "no answer is cached";
    ::setenv("LANGUAGE", "es", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    EXPECT_TRUE(ui_is_english(shell)) << "LANGUAGE does not count under the C locale";
    ::setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
    EXPECT_FALSE(ui_is_english(shell));
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
}

}  // namespace
}  // namespace orlavo::main
