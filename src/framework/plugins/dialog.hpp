#pragma once
// Message dialogs: a title, a message, a kind and an OK button (optionally a Cancel button).

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "framework/plugin.hpp"
#include "framework/types.hpp"

namespace orlavo::framework {

enum class DialogKind { info, warning, error };
std::string_view to_string(DialogKind kind);

struct MessageDialog {
    std::string title;
    std::string message;
    DialogKind kind = DialogKind::info;
    std::string ok_label = "OK";
    std::optional<std::string> cancel_label;  // none: a single OK button
};

class DialogPlugin final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    Result<void> initialize(AppHandle& app) override;

    // Shows the dialog without waiting, from any thread; on_answer (optional) runs on the event-loop
    // thread with true for OK.
    void show(MessageDialog dialog, std::function<void(bool)> on_answer = {}) const;
    // Shows the dialog and waits for the answer (true for OK). Refused on the event-loop thread, which
    // must keep running for the dialog to be answered; a dialog not answered in time counts as cancelled.
    Result<bool> show_blocking(MessageDialog dialog,
                               std::chrono::milliseconds timeout = std::chrono::hours(24)) const;

private:
    std::weak_ptr<detail::AppCore> core_;
};

}  // namespace orlavo::framework
