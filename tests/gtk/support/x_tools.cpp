/*
 * Runs X command-line tools against a given display and parses their output. x_tool_output spawns
 * the program with "-display" and reads its standard output on a second thread while waiting for
 * it. window_with_title searches the window tree that xwininfo prints for a quoted title.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/x_tools.hpp"

#include <array>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/child_process.hpp"

namespace orlavo::gtk_testing {

// "-display <display>" always comes first, then args; standard error is discarded.
std::string x_tool_output(const std::string& program, const std::string& display, std::vector<std::string> args) {
    platform::SpawnOptions options;
    options.program = program;
    options.search_path = true;
    options.arguments = {"-display", display};
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return {};
    std::string text;
    auto out = child->take_stdout();
    if (!out) return {};
    // The output is read beside the wait, so a program that hangs is killed (which ends its output).
    std::thread reader([&text, &out] {
        std::array<char, 4096> buffer{};
        while (true) {
            auto got = out->read_some(buffer);
            if (!got || *got == 0) break;
            text.append(buffer.data(), *got);
        }
    });
    // A program still running after 10 s, or whose wait fails, is killed; its output then closes,
    // which ends the reader loop.
    if (auto status = child->wait_for(std::chrono::seconds(10)); !status || !*status) (void)child->kill();
    // Joined before returning, so text holds everything read and the reader's references to text
    // and out are no longer used.
    reader.join();
    return text;
}

std::optional<std::string> window_with_title(const std::string& display, const std::string& title) {
    // Tree lines read: 0x200018 "title": ("orlavo" "Orlavo")  640x400+0+0  +0+0
    std::istringstream tree(x_tool_output("xwininfo", display, {"-root", "-tree"}));
    // The space, quotes and trailing ": " make the match exact: the title "main" does not match
    // "main window".
    const std::string quoted = " \"" + title + "\": ";
    for (std::string line; std::getline(tree, line);) {
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        // Returns the first matching line in xwininfo's tree order; the id is returned as xwininfo
        // prints it.
        if (id.starts_with("0x") && line.find(quoted) != std::string::npos) return id;
    }
    return std::nullopt;
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
