/*
 * Checks the XDG folder lookups and the UI language list as pure functions of an Environment
 * value, each through a table of named cases so a failure reports which case broke. Neither
 * function reads the real process environment here, so the cases need no setup or cleanup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "platform/preferred_languages.hpp"

namespace orlavo::platform {
namespace {

using ::testing::ElementsAreArray;

TEST(Folders, FollowTheXdgRules) {
    struct Case {
        const char* name;
        Environment environment;
        std::optional<std::string> config, cache, runtime;
        std::string temp;
    };
    // The cases show the rules: an XDG variable wins over HOME, an empty or relative value counts
    // as unset, the runtime folder has no fallback, and temp_folder falls back to /tmp. TMPDIR is
    // returned as given, trailing slash included.
    const std::vector<Case> cases{
        {"nothing set", {}, std::nullopt, std::nullopt, std::nullopt, "/tmp"},
        {"home only", {{"HOME", "/home/u"}}, "/home/u/.config", "/home/u/.cache", std::nullopt, "/tmp"},
        {"xdg variables win",
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_RUNTIME_DIR", "/run/user/1"},
          {"TMPDIR", "/var/tmp/"}},
         "/c", "/k", "/run/user/1", "/var/tmp/"},
        {"empty values count as unset",
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", ""}},
         "/home/u/.config", "/home/u/.cache", std::nullopt, "/tmp"},
        {"relative paths are ignored",
         {{"HOME", "home"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "tmp"}},
         std::nullopt, std::nullopt, std::nullopt, "/tmp"},
    };
    // Turns an optional path into an optional string so an absent folder compares equal to
    // std::nullopt.
    auto text = [](const std::optional<std::filesystem::path>& path) {
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(config_home(c.environment)), c.config) << c.name;
        EXPECT_EQ(text(cache_home(c.environment)), c.cache) << c.name;
        EXPECT_EQ(text(runtime_dir(c.environment)), c.runtime) << c.name;
        EXPECT_EQ(temp_folder(c.environment).string(), c.temp) << c.name;
    }
}

TEST(PreferredLanguages, LanguageListThenMessageLocale) {
    struct Case {
        const char* name;
        Environment environment;
        std::vector<std::string> expected;
    };
    // Order is the LANGUAGE entries first, then the first non-empty of LC_ALL, LC_MESSAGES and
    // LANG, each cut at its first dot or at sign. For example LANGUAGE ":es_ES.UTF-8::en@x:" with
    // LANG de_DE gives es_ES, en, de_DE. LANGUAGE is dropped when the chosen locale is C, C.UTF-8,
    // POSIX or unset, but a C in LANG alone does not count once LC_MESSAGES is set.
    const std::vector<Case> cases{
        {"nothing set: the C locale", {}, {}},
        {"LANG stripped of codeset", {{"LANG", "es_MX.UTF-8"}}, {"es_MX"}},
        {"modifier stripped", {{"LANG", "ca_ES.UTF-8@valencia"}}, {"ca_ES"}},
        {"modifier without codeset", {{"LANG", "de_DE@euro"}}, {"de_DE"}},
        {"LC_ALL before LC_MESSAGES before LANG",
         {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "en_US"}}, {"fr_FR"}},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "es_ES"}, {"LANG", "en_US"}}, {"es_ES"}},
        {"an empty variable falls through", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "pt_BR.UTF-8"}}, {"pt_BR"}},
        {"LANGUAGE first, in order",
         {{"LANGUAGE", "fr:es_MX:en"}, {"LANG", "en_US.UTF-8"}}, {"fr", "es_MX", "en", "en_US"}},
        {"LANGUAGE entries stripped, empty ones skipped",
         {{"LANGUAGE", ":es_ES.UTF-8::en@x:"}, {"LANG", "de_DE"}}, {"es_ES", "en", "de_DE"}},
        {"LANGUAGE ignored under C", {{"LANGUAGE", "es"}, {"LANG", "C"}}, {}},
        {"LANGUAGE ignored under C.UTF-8", {{"LANGUAGE", "es"}, {"LANG", "C.UTF-8"}}, {}},
        {"LANGUAGE ignored under POSIX", {{"LANGUAGE", "es"}, {"LC_ALL", "POSIX"}, {"LANG", "es_ES"}}, {}},
        {"LANGUAGE ignored when no locale is set", {{"LANGUAGE", "es"}}, {}},
        {"LC_ALL=C hides LANG", {{"LC_ALL", "C"}, {"LANG", "es_ES"}}, {}},
        {"C only in LANG is overridden by LC_MESSAGES", {{"LANGUAGE", "es"}, {"LC_MESSAGES", "en_GB"}, {"LANG", "C"}},
         {"es", "en_GB"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(preferred_ui_languages(c.environment), ElementsAreArray(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace orlavo::platform
