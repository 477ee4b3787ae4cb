/*
 * Assembles and starts the application. It builds the configuration context on a dedicated thread
 * and sets up a framework Builder with launch data, plugins, managed state and handlers. It then
 * builds the app and runs its event loop with on_run_event. Failure to build the context or the
 * application ends in framework::panic, not in a returned code.
 */
#include "main/app.hpp"

#include <optional>

#include "backend/runtime.hpp"
#include "clip/clip.hpp"
#include "framework/panic.hpp"
#include "framework/plugins/autostart.hpp"
#include "framework/plugins/dialog.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/single_instance.hpp"
#include "framework/plugins/updater.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/run_events.hpp"
#include "main/second_instance.hpp"
#include "oauth/oauth.hpp"
#include "platform/sigpipe.hpp"

namespace orlavo::main {

framework::Context context_thread() { return generated_context(); }

framework::Context build_context() {
    std::optional<framework::Context> context;
    // The context is made on a separate thread with the stack size kContextThreadStack and handed
    // back through the captured optional, which is read only after the thread is joined.
    auto thread = framework::spawn_thread("configuration", [&context] { context = context_thread(); },
                                          kContextThreadStack);
    if (!thread) framework::panic("cannot start the configuration thread: " + thread.error());
    if (auto joined = thread->join(); !joined) framework::panic("the configuration thread failed: " + joined.error());
    // This covers a thread that ended without error but never set the context.
    if (!context) framework::panic("the configuration thread returned nothing");
    return std::move(*context);
}

framework::Builder make_builder(LaunchOptions options) {
    framework::Builder builder;
    builder.launch(std::move(options.launch));
    // With no backend in the options, the builder's own backend choice is left as it is.
    if (options.backend) builder.backend(std::move(options.backend));
    builder.handle_termination_signals(options.handle_termination_signals);

    framework::SingleInstanceOptions single;
    single.on_second_instance = on_second_instance;
    // The single-instance and autostart plugins get the same plugin environment from the options.
    single.env = options.plugin_env;
    framework::AutostartOptions autostart;
    autostart.args = {"--autostart"};
    autostart.env = options.plugin_env;
    builder.plugin(std::make_shared<framework::SingleInstancePlugin>(std::move(single)))
        .plugin(std::make_shared<framework::AutostartPlugin>(std::move(autostart)))
        .plugin(std::make_shared<framework::DialogPlugin>())
        .plugin(std::make_shared<framework::OpenerPlugin>())
        .plugin(std::make_shared<framework::UpdaterPlugin>());

    builder.manage(std::make_shared<backend::Runtime>())
        .manage(std::make_shared<clip::Clip>())
        .manage(std::make_shared<oauth::OAuth>());

    builder.on_menu_event(on_menu_event)
        .invoke_handler(invoke_handler)
        .setup([setup_options = std::move(options.setup)](framework::AppHandle& app) {
            return setup(app, setup_options);
        });
    return builder;
}

int run(LaunchOptions options) {
    auto builder = make_builder(std::move(options));
    // The context is built before the application, and a failed build panics with the builder's
    // error text.
    auto app = builder.build(build_context());
    if (!app) framework::panic("cannot build the application: " + app.error());
    return app->run(on_run_event);
}

int run(int argc, char** argv) {
    platform::ignore_sigpipe();
    LaunchOptions options;
    options.launch = framework::LaunchInfo::from_process(argc, argv);
    return run(std::move(options));
}

}  // namespace orlavo::main
