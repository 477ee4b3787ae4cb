#include "main/second_instance.hpp"

#include "main/later_parts.hpp"

namespace orlavo::main {

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    windows::show_main_window(app);
}

}  // namespace orlavo::main
