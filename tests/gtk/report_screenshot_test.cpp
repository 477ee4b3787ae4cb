// The screenshot for reports in a real WebKitGTK webview: the stand-in service's main page, served by the
// stand-in service itself, asks for a screenshot with its own control; the answer is a PNG of the window's
// size. Its microphone control gets a status word.
#ifdef ORLAVO_HAVE_GTK

#include <gtest/gtest.h>

#include "capture/png_image.hpp"
#include "framework/permissions.hpp"
#include "gtk/support/bridge_app.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/pipe.hpp"
#include "support/unused_port.hpp"
#include "util/base64.hpp"

namespace orlavo::gtk_testing {
namespace {

// The stand-in service on a free port, stopped (its standard input closed, then killed) at the end.
class StandInService {
public:
    // Picks a free loopback port, starts server.py under python3 with CONTROL_PORT set to it, and
    // reads its standard output until the ready line arrives; if the spawn fails, no output pipe
    // is given, or the output ends first, listening_ stays false and the test's assertion stops
    // the run.
    StandInService() {
        port_ = orlavo::testing::unused_loopback_port();
        platform::SpawnOptions options;
        options.program = "python3";
        options.search_path = true;
        options.arguments = {std::string(ORLAVO_SOURCE_DIR) + "/tools/stand-in-service/server.py"};
        // The whole current environment is copied first, so the child finds python3 and everything
        // else as the test does; CONTROL_PORT is then added or overwritten.
        auto environment = platform::Environment::capture().variables();
        options.environment.emplace(environment.begin(), environment.end());
        (*options.environment)["CONTROL_PORT"] = std::to_string(port_);
        // Standard input is a pipe so the destructor can close it as the first request to stop.
        options.stdin_mode = platform::Stdio::pipe;
        options.stdout_mode = platform::Stdio::pipe;
        options.end_group_at_exit = true;
        auto child = platform::ChildProcess::spawn(options);
        // On a failed spawn child_ stays empty, so the destructor does nothing.
        if (!child) return;
        child_.emplace(std::move(*child));
        auto output = child_->take_stdout();
        if (!output) return;
        platform::LineReader lines(std::move(*output), 4096);
        // The service prints this line once it listens; it ends at once when it cannot.
        for (auto line = lines.next_line(); line && *line; line = lines.next_line()) {
            if ((*line)->starts_with("Control server on ")) {
                listening_ = true;
                break;
            }
        }
    }
    // Closes the child's input, waits up to 5 s, and kills it (another 5 s at most) when the wait
    // fails or reports that it has not ended.
    ~StandInService() {
        if (!child_) return;
        child_->close_stdin();
        if (auto ended = child_->wait_for(std::chrono::seconds(5)); !ended || !*ended) {
            (void)child_->kill_within(std::chrono::seconds(5));
        }
    }
    bool listening() const { return listening_; }
    std::string main_page() const { return "http://127.0.0.1:" + std::to_string(port_) + "/index.html"; }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
    std::optional<platform::ChildProcess> child_;
    bool listening_ = false;
};

// The application's dispatcher and guard, with the capture and permission commands granted to the service's page.
GtkApp::Configure report_configuration(std::uint16_t port) {
    // Uses the application's own invoke handler; setup stores a Shell pointing at the service's
    // port, and grants the capability that lets the "main" window's pages call the screenshot and
    // permission-status commands.
    return [port](framework::Builder& builder) {
        builder.invoke_handler(main::invoke_handler);
        builder.setup([port](framework::AppHandle& app) -> framework::Result<void> {
            auto shell = std::make_shared<Shell>();
            shell->control_port = port;
            shell->language = "en";
            app.manage(shell);
            framework::Capability capability;
            capability.identifier = "backend-origin";
            capability.windows = {"main"};
            // The trailing wildcard covers every path on this port, so the service's index.html is
            // inside the capability.
            capability.remote_urls = {"http://127.0.0.1:" + std::to_string(port) + "/*"};
            capability.permissions = {std::string(framework::kDefaultEventPermissionSet), "allow-report-screenshot",
                                      "allow-permission-status"};
            return app.authority().add_capability(capability);
        });
    };
}

// Starts the service, opens its main page in a real window, and clicks the page's own screenshot
// and microphone controls, then checks what the page shows.
TEST(ReportScreenshotGtk, TheStandInMainPageAttachesAPictureOfTheWindow) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    StandInService service;
    ASSERT_TRUE(service.listening());
    GtkApp app(main::generated_context(), report_configuration(service.port()));
    ASSERT_EQ(app.failure(), "");
    auto window = open_main_window(app, service.main_page());
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(app.wait_for("main", "return document.getElementById('attach-screenshot') !== null;"));

    ASSERT_TRUE(app.backend().evaluate("main", "document.getElementById('attach-screenshot').click(); return true;"));
    // The script returns null until the state text mentions pixels or begins with "error", so the
    // call keeps asking until the page has an answer of either kind.
    auto state = app.value("main", R"(const text = document.getElementById('screenshot-state').textContent;
        return text.includes('pixels') || text.startsWith('error') ? text : null;)");
    ASSERT_TRUE(state) << state.error();
    auto source = app.backend().evaluate("main", "return document.getElementById('screenshot').src;");
    ASSERT_TRUE(source && source->is_string()) << (source ? source->dump() : source.error());
    const std::string data_url = source->get<std::string>();
    // On failure the state text is printed, since it then holds the page's error.
    ASSERT_TRUE(data_url.starts_with("data:image/png;base64,")) << state->dump();
    // 22 is the length of the "data:image/png;base64," prefix checked above, so only the base64
    // body is decoded.
    auto png = util::base64_decode(std::string_view(data_url).substr(22));
    ASSERT_TRUE(png.has_value());
    auto image = capture::decode_png(*png);
    ASSERT_TRUE(image) << image.error();
    auto size = window->inner_size();
    ASSERT_TRUE(size) << size.error();
    // The PNG must match the window's inner size exactly, not its outer size.
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(size->width, size->height));
    // The page shows the size it loaded the picture at.
    EXPECT_TRUE(state->get<std::string>().starts_with(std::to_string(size->width) + " x " +
                                                      std::to_string(size->height) + " pixels, "))
        << state->dump();

    ASSERT_TRUE(app.backend().evaluate("main", "document.getElementById('microphone-status').click(); return true;"));
    // Returns null while the text is still "not asked", so the call waits for the native answer.
    auto status = app.value("main", R"(const text = document.getElementById('microphone-state').textContent;
        return text === 'not asked' ? null : text;)");
    ASSERT_TRUE(status) << status.error();
    // Any one of the three status words passes; only a missing or different word fails.
    EXPECT_TRUE(*status == "granted" || *status == "denied" || *status == "unknown") << status->dump();
}

}  // namespace
}  // namespace orlavo::gtk_testing

#endif  // ORLAVO_HAVE_GTK
