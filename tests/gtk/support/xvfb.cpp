/*
 * Starts one Xvfb server per test process and keeps it until exit. start spawns Xvfb with its
 * stdout piped and reads the display number the server reports there. shared runs start once and
 * hands every caller the same server or the same failure. The Xvfb object owns the child process
 * and kills it when it is destroyed.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/xvfb.hpp"

#include <array>
#include <memory>
#include <mutex>

namespace orlavo::gtk_testing {

namespace {

std::unique_ptr<Xvfb> start(std::string& error) {
    platform::SpawnOptions options;
    options.program = "Xvfb";
    options.search_path = true;
    // -displayfd 1 makes Xvfb write its chosen display number to its stdout, which is the pipe;
    // the screen is 1280x800 at 24 bits, TCP is off, and -noreset keeps the server from resetting
    // when its last client disconnects.
    options.arguments = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    auto process = platform::ChildProcess::spawn(options);
    if (!process) {
        error = "cannot start Xvfb: " + process.error().message();
        return nullptr;
    }
    auto out = process->take_stdout();
    // Xvfb writes the display number and a newline once it accepts clients; it closes the pipe if it fails.
    std::string number;
    std::array<char, 16> buffer{};
    // Reads until a newline arrives, the pipe closes or 16 bytes have been read.
    while (out && number.find('\n') == std::string::npos && number.size() < 16) {
        auto got = out->read_some(buffer);
        if (!got || *got == 0) break;
        number.append(buffer.data(), *got);
    }
    auto end = number.find('\n');
    // No newline, or an empty first line, means no display was reported; the child is killed.
    if (end == std::string::npos || end == 0) {
        (void)process->kill();
        error = "Xvfb did not report a display";
        return nullptr;
    }
    // "99\n" becomes ":99".
    std::string display = ":";
    display.append(number, 0, end);
    return std::make_unique<Xvfb>(std::move(*process), std::move(display));
}

}  // namespace

const Xvfb* Xvfb::shared(std::string* error) {
    static std::once_flag once;
    static std::unique_ptr<Xvfb> server;
    static std::string failure;
    // call_once ensures that concurrent first callers start only one server; a failure is stored
    // and never retried.
    std::call_once(once, [] {
        server = start(failure);
    });
    // Each later caller gets the same stored reason when the server could not start.
    if (!server && error != nullptr) *error = failure;
    return server.get();
}

Xvfb::~Xvfb() {
    // The static unique_ptr in shared() destroys the server at process exit, so this kills Xvfb
    // then.
    if (process_) (void)process_->kill();
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
