// GTK windows with webviews: options that reach the toolkit, window events, the close protocol, and one web
// process for all webviews.
#ifdef ORLAVO_HAVE_GTK

#include <mutex>

#include <gtest/gtest.h>

#include "framework/gtk/page_channel.hpp"
#include "gtk/support/gtk_app.hpp"
#include "gtk/support/page_server.hpp"
#include "gtk/support/process_tree.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/x_session.hpp"
#include "main/generated_context.hpp"

namespace orlavo::gtk_testing {
namespace {

using framework::WindowEvent;

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
        server_ = std::make_unique<PageServer>(std::map<std::string, std::string>{
            {"/blank.html", "<!doctype html><html><head><style>html,body{background:transparent}</style></head>"
                            "<body></body></html>"}});
        app_ = std::make_unique<GtkApp>(main::generated_context());
        ASSERT_EQ(app_->failure(), "");
    }
    // The application ends first: closing its windows still sends events to the handler, which records them
    // in members that are destroyed before app_ would be.
    void TearDown() override { app_.reset(); }

    std::vector<WindowEvent::Kind> kinds() {
        std::lock_guard lock(mutex_);
        std::vector<WindowEvent::Kind> out;
        for (const auto& e : events_) out.push_back(e.kind);
        return out;
    }
    bool saw(WindowEvent::Kind kind) {
        auto all = kinds();
        return std::find(all.begin(), all.end(), kind) != all.end();
    }
    bool wait_until(const std::function<bool()>& predicate) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (predicate()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return predicate();
    }

    framework::WindowBuilder builder(const std::string& label) {
        return app_->app()
            .window_builder(label, server_->url("/blank.html"))
            .on_window_event([this](const framework::Window&, WindowEvent& event) {
                std::lock_guard lock(mutex_);
                events_.push_back(event);
                if (event.kind == WindowEvent::Kind::close_requested && keep_open_) event.prevent_close();
            });
    }

    std::unique_ptr<PageServer> server_;
    std::unique_ptr<GtkApp> app_;
    std::mutex mutex_;
    std::vector<WindowEvent> events_;
    bool keep_open_ = false;
};

TEST_F(WindowsTest, OptionsReachTheWebviewAndTheWindow) {
    auto window = builder("w")
                      .title("Options")
                      .inner_size(320, 240)
                      .position(40, 50)
                      .user_agent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Orlavo/0.3.3")
                      .webview_background_color(framework::Rgba{200, 30, 40, 255})
                      .always_on_top(true)
                      .build();
    ASSERT_TRUE(window) << window.error();
    auto agent = app_->value("w", "return document.readyState === 'complete' ? navigator.userAgent : null;");
    ASSERT_TRUE(agent) << agent.error();
    EXPECT_EQ(*agent, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Orlavo/0.3.3");
    EXPECT_EQ(window->inner_size(), framework::Result<framework::PhysicalSize>(framework::PhysicalSize{320, 240}));
    EXPECT_EQ(window->outer_position(), framework::Result<framework::PhysicalPosition>(framework::PhysicalPosition{40, 50}));
    EXPECT_EQ(window->is_always_on_top(), framework::Result<bool>(true));
    EXPECT_EQ(window->is_visible(), framework::Result<bool>(true));
    // The transparent page shows the webview's own background colour.
    auto image = app_->backend().snapshot("w");
    ASSERT_TRUE(image) << image.error();
    ASSERT_GE(image->rgba.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
              (std::vector<std::uint8_t>{200, 30, 40, 255}));
    ASSERT_TRUE(window->hide());
    EXPECT_EQ(window->is_visible(), framework::Result<bool>(false));
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->set_focus());
    ASSERT_TRUE(window->unminimize());
    EXPECT_EQ(window->is_visible(), framework::Result<bool>(true));
}

TEST_F(WindowsTest, KeepAboveAnswersWhatWasSetAndAMoveContinuesTheHeldPress) {
    auto window = builder("w").inner_size(300, 200).position(100, 100).always_on_top(true).build();
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(app_->wait_for("w", "return document.readyState === 'complete';"));
    // GTK keeps no keep-above state of its own: the backend answers what it last set.
    ASSERT_TRUE(window->set_always_on_top(false));
    EXPECT_EQ(window->is_always_on_top(), framework::Result<bool>(false));
    ASSERT_TRUE(window->set_always_on_top(true));
    EXPECT_EQ(window->is_always_on_top(), framework::Result<bool>(true));

    EXPECT_EQ(window->start_dragging(),
              framework::Result<void>(std::unexpected(std::string("no mouse button is held to move the window with"))));

    // A real press in the page, held: the move follows the pointer (GDK moves the window itself when no
    // window manager runs, as here) until the button goes up.
    testing::XSession x(Xvfb::shared()->display());
    ASSERT_EQ(x.failure(), "");
    ASSERT_TRUE(x.move_pointer(150, 150));
    ASSERT_TRUE(x.left_button(true));
    bool started = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !started && std::chrono::steady_clock::now() < deadline;) {
        started = window->start_dragging().has_value();  // once the webview has seen the press
        if (!started) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(x.move_pointer(190, 180));
    ASSERT_TRUE(x.move_pointer(230, 210));
    EXPECT_TRUE(wait_until([&] {
        return window->outer_position() == framework::Result<framework::PhysicalPosition>(framework::PhysicalPosition{180, 160});
    })) << (window->outer_position() ? std::to_string(window->outer_position()->x) + "," + std::to_string(window->outer_position()->y) : "");
    ASSERT_TRUE(x.left_button(false));
    EXPECT_TRUE(wait_until([&] { return !window->start_dragging().has_value(); }));
}

TEST_F(WindowsTest, MovesResizesAndFocusAreReported) {
    auto window = builder("w").inner_size(300, 200).position(10, 10).build();
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(wait_until([&] { return saw(WindowEvent::Kind::resized); }));
    ASSERT_TRUE(window->set_size(framework::LogicalSize{420, 260}));
    ASSERT_TRUE(window->set_position(framework::LogicalPosition{120, 90}));
    ASSERT_TRUE(window->set_focus());
    EXPECT_TRUE(wait_until([&] {
        std::lock_guard lock(mutex_);
        bool resized = false, moved = false;
        for (const auto& e : events_) {
            resized |= e.kind == WindowEvent::Kind::resized && e.size == framework::PhysicalSize{420, 260};
            moved |= e.kind == WindowEvent::Kind::moved && e.position == framework::PhysicalPosition{120, 90};
        }
        return resized && moved;
    }));
    EXPECT_TRUE(wait_until([&] { return saw(WindowEvent::Kind::focused); }));
}

TEST_F(WindowsTest, CloseAsksTheHandlersAndDestroysUnlessPrevented) {
    auto window = builder("w").build();
    ASSERT_TRUE(window) << window.error();
    keep_open_ = true;
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(saw(WindowEvent::Kind::close_requested));
    EXPECT_TRUE(window->exists());
    EXPECT_TRUE(app_->wait_for("w", "return true;"));

    keep_open_ = false;
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(wait_until([&] { return saw(WindowEvent::Kind::destroyed); }));
    EXPECT_FALSE(window->exists());
    EXPECT_FALSE(app_->app().get_window("w"));
    EXPECT_FALSE(app_->backend().evaluate("w", "return true;"));
    // The label is free again.
    EXPECT_TRUE(builder("w").build());
}

TEST_F(WindowsTest, AllWebviewsShareOneWebProcess) {
    ASSERT_TRUE(builder("a").build());
    ASSERT_TRUE(app_->app().window_builder("b", framework::app_page_url("index.html")).build());
    ASSERT_TRUE(app_->wait_for("a", "return document.readyState === 'complete';"));
    ASSERT_TRUE(app_->wait_for("b", "return document.readyState === 'complete';"));
    int web_processes = 0;
    for (const auto& process : application_processes()) web_processes += process.name.starts_with("WebKitWebProces");
    EXPECT_EQ(web_processes, 1);
}

TEST(PageChannelTest, MessagesWithoutThePageKeyAreDropped) {
    std::string key = framework::gtk::new_page_key();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_NE(key, framework::gtk::new_page_key());
    std::string message = R"({"cmd":"local_credential","ok":1,"err":2,"args":{}})";
    auto call = framework::gtk::read_page_call(key + message, key);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->message.command, "local_credential");
    EXPECT_FALSE(framework::gtk::read_page_call(message, key));  // a frame's forged message
    EXPECT_FALSE(framework::gtk::read_page_call(framework::gtk::new_page_key() + message, key));
    auto bytes = framework::gtk::read_page_call(key + R"({"cmd":"c","ok":1,"err":2,"bytes":"AP9o"})", key);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(bytes->body.is_raw());
    EXPECT_FALSE(framework::gtk::read_page_call(key + R"({"cmd":"c","ok":1,"err":2,"bytes":"!!"})", key));
}

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
