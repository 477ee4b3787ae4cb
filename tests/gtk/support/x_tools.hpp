#pragma once
// The X utilities (xwininfo, xprop) run against a display, for tests that look at windows from outside
// the application as a window manager would.

#include <optional>
#include <string>
#include <vector>

namespace orlavo::gtk_testing {

// What the program prints to standard output when run with "-display <display>" and the arguments;
// empty when it cannot run. The program gets at most 10 s.
std::string x_tool_output(const std::string& program, const std::string& display, std::vector<std::string> args);

// The id ("0x200018") of the top-level window with exactly this title, as xwininfo lists it; none when no
// such window exists.
std::optional<std::string> window_with_title(const std::string& display, const std::string& title);

}  // namespace orlavo::gtk_testing
