#pragma once
// The texts of the start-up thread's failure dialogs and of the watchdog, in both languages.

#include <string>
#include <string_view>

namespace orlavo::backend {

// The control or the WebSocket port is taken.
std::string_view ports_busy_message(bool english);

// The interpreter of the resource folder is missing: three paragraphs, the third an indented command.
std::string_view python_missing_title(bool english);
std::string_view python_missing_message(bool english);

// The development server did not come up at `origin`.
std::string_view dev_server_title(bool english);
std::string dev_server_message(bool english, std::string_view origin);

// The interface never reported itself ready.
std::string_view interface_not_ready_message(bool english);

}  // namespace orlavo::backend
