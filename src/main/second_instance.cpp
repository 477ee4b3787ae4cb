/*
 * Answers a second launch by showing the main window, ignoring its arguments and folder.
 */
#include "main/second_instance.hpp"

#include "windows/main_window.hpp"

namespace orlavo::main {

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    windows::show_main_window(app);
}

}  // namespace orlavo::main
