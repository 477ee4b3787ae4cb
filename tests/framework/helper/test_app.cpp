// A small application on the framework, started by the tests as a real process.
//   framework_test_app <bundle identifier> [arguments...]
// Standard output, one line each: "ready", "second-instance <JSON {args, cwd}>", "exit-event <code>",
// "hook: <panic message>". FRAMEWORK_TEST_MODE=setup-error makes the setup hook fail.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    set_panic_hook([](const PanicInfo& info) { say("hook: " + info.message); });
    const char* mode = std::getenv("FRAMEWORK_TEST_MODE");
    bool setup_error = mode != nullptr && std::string(mode) == "setup-error";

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
