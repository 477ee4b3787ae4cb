// A process that installs the crash hook and then crashes, for the crash-report tests.
//
//     telemetry_crash_child DATA_DIR BACKEND_DIR CA_FILE KIND
//
// KIND: "panic" (a panic on the main thread: exit code 101), "terminate" (an exception that nothing catches:
// abort), "threads" (two guarded threads whose bodies throw; the process then ends with 0).

#include <cstdio>
#include <stdexcept>
#include <string>

#include "framework/panic.hpp"
#include "telemetry/crash_hook.hpp"
#include "telemetry/telemetry.hpp"

namespace {

[[noreturn]] void throw_uncaught() { throw std::runtime_error("secret crash message"); }

}  // namespace

int main(int argc, char** argv) {
    using namespace orlavo;
    if (argc != 5) {
        std::fputs("usage: telemetry_crash_child DATA_DIR BACKEND_DIR CA_FILE KIND\n", stderr);
        return 2;
    }
    telemetry::LoadOptions options;
    options.environment = platform::Environment{};
    options.client.ca_file = argv[3];
    auto service = telemetry::Telemetry::load(argv[1], argv[2], "0.3.3", false, std::move(options));
    telemetry::install_crash_hook(service);

    const std::string kind = argv[4];
    if (kind == "panic") framework::panic("secret crash message");
    if (kind == "terminate") throw_uncaught();
    if (kind == "threads") {
        for (int i = 0; i < 2; ++i) {
            auto thread = framework::spawn_thread("crasher", [] { throw_uncaught(); });
            if (!thread || !thread->join().has_value()) continue;
            return 3;  // the body's failure should have been seen
        }
        return 0;
    }
    return 2;
}
