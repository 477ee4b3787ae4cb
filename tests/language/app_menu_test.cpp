// The application menu in both languages, the toolkit's standard items and accelerators in the menu model,
// and the records the headless backend keeps of them.

#include <gtest/gtest.h>

#include "language/support/language_world.hpp"
#include "main/app_menu.hpp"

namespace orlavo::main {
namespace {

using framework::Accelerator;
using framework::Json;
using framework::Menu;
using framework::MenuEntry;

Json standard(const char* role) { return Json{{"kind", "predefined"}, {"role", role}}; }

Json app_menu_json(const char* edit, const char* toggle, const char* window) {
    return Json{{"entries",
                 {{{"kind", "submenu"},
                   {"text", edit},
                   {"enabled", true},
                   {"children",
                    {standard("undo"), standard("redo"), Json{{"kind", "separator"}}, standard("cut"), standard("copy"),
                     standard("paste"), standard("select_all")}}},
                  {{"kind", "submenu"},
                   {"text", "Overlay"},
                   {"enabled", true},
                   {"children",
                    {{{"kind", "item"},
                      {"id", "overlay-toggle"},
                      {"text", toggle},
                      {"enabled", true},
                      {"accelerator", "CmdOrCtrl+Shift+O"}}}}},
                  {{"kind", "submenu"},
                   {"text", window},
                   {"enabled", true},
                   {"children", {standard("minimize"), standard("maximize"), standard("close_window")}}}}}};
}

TEST(AppMenu, HoldsEditOverlayAndWindowInTheChosenLanguage) {
    orlavo::testing::LanguageWorld world;
    auto english = build_app_menu(world.app().app(), true);
    auto spanish = build_app_menu(world.app().app(), false);
    ASSERT_TRUE(english && spanish);
    EXPECT_EQ(framework::to_json(*english), app_menu_json("Edit", "Show or hide overlay", "Window"));
    EXPECT_EQ(framework::to_json(*spanish), app_menu_json("Editar", "Mostrar u ocultar overlay", "Ventana"));
    // Only the overlay item reports menu events; the standard items belong to the toolkit.
    ASSERT_NE(framework::find_menu_entry(*english, "overlay-toggle"), nullptr);
    EXPECT_EQ(framework::find_menu_entry(*english, ""), nullptr);
}

TEST(AppMenu, TheHeadlessBackendRecordsAWindowsMenuAndItsReplacement) {
    orlavo::testing::LanguageWorld world;
    auto english = build_app_menu(world.app().app(), true);
    ASSERT_TRUE(english);
    auto built = world.app().app().window_builder("menu-window", orlavo::testing::kMainPage).menu(*english).build();
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(world.backend().window("menu-window")->menu, std::optional<Menu>(*english));

    auto spanish = build_app_menu(world.app().app(), false);
    ASSERT_TRUE(built->set_menu(*spanish));
    EXPECT_EQ(world.backend().window("menu-window")->menu, std::optional<Menu>(*spanish));
}

struct AcceleratorCase {
    const char* text;
    framework::Result<Accelerator> expected;
};

Accelerator keys(bool control, bool shift, bool alt, bool super, std::string key) {
    return Accelerator{control, shift, alt, super, std::move(key)};
}

framework::Result<Accelerator> invalid(const std::string& text, const std::string& why) {
    return std::unexpected("invalid accelerator \"" + text + "\": " + why);
}

TEST(Accelerators, ParseModifiersAndOneKey) {
    const AcceleratorCase cases[] = {
        {"CmdOrCtrl+Shift+O", keys(true, true, false, false, "O")},
        {"commandorcontrol+o", keys(true, false, false, false, "O")},
        {"Ctrl+Alt+Delete", keys(true, false, true, false, "Delete")},
        {"Super+F12", keys(false, false, false, true, "F12")},
        {"Option+return", keys(false, false, true, false, "Enter")},
        {"Ctrl++", keys(true, false, false, false, "+")},
        {"5", keys(false, false, false, false, "5")},
        {"", invalid("", "no key")},
        {"Ctrl+", invalid("Ctrl+", "no key")},
        {"Ctrl+Shift", invalid("Ctrl+Shift", "no key after the modifiers")},
        {"Hyper+O", invalid("Hyper+O", "unknown modifier \"Hyper\"")},
        {"Ctrl+Control+O", invalid("Ctrl+Control+O", "modifier given twice")},
        {"Ctrl++O", invalid("Ctrl++O", "empty part")},
        {"Ctrl+OO", invalid("Ctrl+OO", "unknown key \"OO\"")},
        {"F0", invalid("F0", "unknown key \"F0\"")},
        {"F25", invalid("F25", "unknown key \"F25\"")},
    };
    for (const auto& c : cases) EXPECT_EQ(framework::parse_accelerator(c.text), c.expected) << c.text;
}

TEST(Accelerators, AnItemWithABadAcceleratorIsNotMade) {
    EXPECT_EQ(framework::menu_item("x", "X", true, "Ctrl+Nope"), framework::Result<MenuEntry>(std::unexpected(
                                                                      std::string("invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\""))));
    EXPECT_EQ(framework::menu_item("x", "X", false, ""), framework::Result<MenuEntry>(MenuEntry::item("x", "X", false)));
}

}  // namespace
}  // namespace orlavo::main
