#pragma once
// What the running instance does when the program is launched again.

#include <string>
#include <vector>

#include "framework/app.hpp"

namespace orlavo::main {

// Brings the main window forward; the second launch's arguments and folder are not used.
void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace orlavo::main
