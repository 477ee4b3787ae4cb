#pragma once
// The origin guard that every command body runs before it acts: which window, showing which page, may
// use the command.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "framework/window.hpp"
#include "main/shell.hpp"

namespace orlavo::main {

// The admission scope a command passes to the guard. Any value other than main_window and overlay admits
// either window.
enum class OriginScope : std::uint8_t {
    main_window = 0,  // the main interface in the window "main"
    overlay = 1,      // the overlay page in the window "overlay"
    either = 2,
};

inline constexpr std::string_view kRefusalSpanish = "Origen no autorizado.";
inline constexpr std::string_view kRefusalEnglish = "Unauthorized origin.";

// The refusal text in the language chosen now.
std::string origin_refusal(const Shell& shell);

// Reads Shell, the webview's label and its current URL now (one message to the event loop, answered in
// place on the loop thread), and admits:
//   "main":    the interface origin (the development server's while one is configured, which must still
//              be running) and any path but exactly "/overlay.html";
//   "overlay": the service origin and exactly the path "/overlay.html";
// every other label never. Query and fragment play no part; the comparisons are byte for byte on the
// parsed URL. Every failure is the refusal text; nothing is logged or recorded.
std::expected<void, std::string> check_origin(const framework::Window& webview, OriginScope scope);

}  // namespace orlavo::main
