// A small application on the framework, started by the tests as a real process.
//   framework_test_app <bundle identifier> [arguments...]
// Standard output, one line each: "ready", "second-instance <JSON {args, cwd}>", "exit-event <code>",
// "hook: <panic message>". FRAMEWORK_TEST_MODE=setup-error makes the setup hook fail.
// FRAMEWORK_TEST_GATE=<FIFO> holds the launch after "waiting" until every writer of the FIFO has closed it,
// so that the tests can release many launches at one moment.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/panic.hpp"
#include "framework/plugins/dialog.hpp"
#include "framework/plugins/single_instance.hpp"

using namespace orlavo::framework;

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void wait_at_gate(const char* fifo) {
    int fd = open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(4);
    say("waiting");
    char byte = 0;
    while (true) {
        ssize_t got = read(fd, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    set_panic_hook([](const PanicInfo& info) { say("hook: " + info.message); });
    const char* mode = std::getenv("FRAMEWORK_TEST_MODE");
    bool setup_error = mode != nullptr && std::string(mode) == "setup-error";
    if (const char* gate = std::getenv("FRAMEWORK_TEST_GATE")) wait_at_gate(gate);

    Context context;
    context.product_name = "Orlavo";
    context.identifier = argv[1];

    SingleInstanceOptions single;
    single.on_second_instance = [](const AppHandle&, const std::vector<std::string>& args, const std::string& cwd) {
        say("second-instance " + Json{{"args", args}, {"cwd", cwd}}.dump());
    };

    Builder builder;
    builder.launch(LaunchInfo::from_process(argc, argv))
        .backend(std::make_shared<headless::HeadlessBackend>(headless::HeadlessOptions::from_environment()))
        .plugin(std::make_shared<SingleInstancePlugin>(std::move(single)))
        .plugin(std::make_shared<DialogPlugin>())
        .setup([setup_error](AppHandle& app) -> Result<void> {
            if (setup_error) return std::unexpected(std::string("setup failed on purpose"));
            auto window = app.window_builder("probe", app_page_url("index.html"))
                              .title("Probe")
                              .initialization_script("window.secret = 'abc';")
                              .initialization_script("console.log(1)", ScriptTrace{"log", true})
                              .build();
            if (!window) return std::unexpected(window.error());
            (void)app.emit("auth-state", Json{{"refreshToken", "tok-123"}, {"user", "ana"}});
            say("ready");
            return {};
        });
    auto app = builder.build(std::move(context));
    if (!app) {
        say("build failed: " + app.error());
        return 3;
    }
    return app->run([](const AppHandle&, const RunEvent& event) {
        if (event.kind == RunEvent::Kind::exit) say("exit-event " + std::to_string(event.exit_code));
    });
}
