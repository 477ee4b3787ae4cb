/*
 * Binds an account, or none, to the speech service for the main window. It checks the caller's
 * origin, then picks the answer language from the shell, then checks the account id. Only then
 * does it hand over to switch_account_task, whose error text passes through unchanged.
 */
#include "backend/auth_bind.hpp"

#include <exception>
#include <string>

#include "auth/is_uuid.hpp"
#include "backend/switch_account.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"

namespace orlavo::auth {

framework::Result<void> auth_bind(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                  const std::optional<framework::Json>& user_id) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(std::move(admitted.error()));
    }
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    // Read before the id is checked so that even the refusal of a bad id is in the user's
    // language.
    const bool english = main::ui_is_english(**shell);

    std::optional<std::string> account;
    if (user_id) {
        // is_string comes first because get_ref throws on a value that is not a string.
        if (!user_id->is_string() || !is_uuid(user_id->get_ref<const std::string&>())) {
            return std::unexpected(english ? "Invalid account." : "Cuenta inválida.");
        }
        account = user_id->get<std::string>();
    }

    // Exceptions become error text, so the command always answers with a result instead of
    // unwinding into the dispatcher.
    try {
        return switch_account_task(std::move(account), app, english);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("The account change ended abnormally: ") + error.what());
    } catch (...) {
        return std::unexpected(std::string("The account change ended abnormally."));
    }
}

}  // namespace orlavo::auth
