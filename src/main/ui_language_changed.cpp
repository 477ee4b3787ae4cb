/*
 * Applies a language choice sent by the main interface. The value is validated first, then the
 * origin is checked, then Shell.language is updated under its mutex. The file write, menu rebuild
 * and tray refresh follow outside the lock.
 */
#include "main/ui_language_changed.hpp"

#include <mutex>
#include <string>

#include "main/app_menu.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "main/write_file_atomically.hpp"
#include "platform/files.hpp"
#include "tray/meeting_threads.hpp"

namespace orlavo::main {

namespace {

std::optional<std::string> language_choice(const std::optional<framework::Json>& value) {
    if (!value || !value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // "system" is accepted and stored as it stands. It makes ui_is_english follow the preferred
    // languages.
    if (text == "es" || text == "en" || text == "system") return text;
    return std::nullopt;
}

// The file holds the choice as one JSON string and nothing else: "es" is 4 bytes, "system" 8.
void store_choice(const Shell& shell, const std::string& choice) {
    // The folder is created first, because write_file_atomically expects it to exist.
    auto path = shell.data_dir / kUiLanguageFile;
    (void)platform::create_private_folder(path.parent_path());
    (void)write_file_atomically(path, "\"" + choice + "\"");
}

void rebuild_main_menu(const framework::AppHandle& app, const Shell& shell) {
    // With "system" the menu follows the user's preferred languages at this moment.
    auto menu = build_app_menu(app, ui_is_english(shell));
    if (!menu) return;
    if (auto main_window = app.get_window("main")) (void)main_window->set_menu(std::move(*menu));
}

}  // namespace

framework::Result<void> ui_language_changed(const OriginGuard& check_origin, const framework::AppHandle& app,
                                            const std::optional<framework::Json>& language) {
    auto choice = language_choice(language);
    if (!choice) return {};
    if (!check_origin(OriginScope::main_window)) return {};
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    {
        std::lock_guard lock((*shell)->language_mutex);
        // The same choice returns early: no file write, menu or tray work.
        if ((*shell)->language == *choice) return {};
        (*shell)->language = *choice;
    }
    // Runs after the lock is released. rebuild_main_menu calls ui_is_english, which locks
    // language_mutex again, and a std::mutex held here would deadlock.
    store_choice(**shell, *choice);
    rebuild_main_menu(app, **shell);
    tray::refresh_async(app);
    return {};
}

}  // namespace orlavo::main
