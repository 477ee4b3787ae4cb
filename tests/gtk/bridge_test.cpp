// The command bridge end to end in real WebKitGTK webviews: a page served on 127.0.0.1 calls
// orlavoAuth.credential() through the bridge script, the framework's permission check and the application's
// dispatcher and origin guard, and gets the token; the same page from "localhost" is refused; a navigation
// to another origin does not happen; events from native code reach the page's listener.
#ifdef ORLAVO_HAVE_GTK

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/invoke.hpp"
#include "framework/permissions.hpp"
#include "gtk/support/bridge_app.hpp"
#include "gtk/support/page_server.hpp"
#include "main/generated_context.hpp"

namespace orlavo::gtk_testing {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

const std::string kBridgePage = R"(<!doctype html>
<html><head><title>bridge</title></head>
<body style="font: 28px sans-serif; background: #f4f1ea"><h1>Bridge page</h1><p id="out">waiting</p>
<script>
  window.results = {};
  orlavoAuth.credential().then(
    (token) => { window.results.token = token; document.getElementById('out').textContent = 'token: ' + token.length + ' digits'; },
    (error) => { window.results.error = error.message; });
  window.events = [];
  orlavoOverlay.onState((on) => { window.events.push(on); });
</script>
</body></html>)";

// The top page lends a frame of another origin one of its callback ids; the frame posts a well-formed call
// straight to the message handler, as any frame can.
const std::string kFramedPage = R"(<!doctype html>
<html><body><script>
  window.hits = [];
  window.sent = false;
  const id = window.__ORLAVO_INTERNALS__.transformCallback((value) => { window.hits.push(value); });
  addEventListener('message', (event) => { if (event.data === 'sent') window.sent = true; });
  const frame = document.createElement('iframe');
  frame.src = location.href.replace('127.0.0.1', 'localhost').replace('framed.html', 'forge.html') + '#' + id;
  document.body.appendChild(frame);
</script></body></html>)";

const std::string kForgePage = R"(<!doctype html>
<html><body><script>
  const id = Number(location.hash.slice(1));
  window.webkit.messageHandlers.orlavo.postMessage(
    JSON.stringify({cmd: 'local_credential', ok: id, err: id + 1000, args: {}}));
  parent.postMessage('sent', '*');
</script></body></html>)";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
        server_ = std::make_unique<PageServer>(std::map<std::string, std::string>{{"/bridge.html", kBridgePage},
                                                                                  {"/other.html", "<p>other</p>"},
                                                                                  {"/framed.html", kFramedPage},
                                                                                  {"/forge.html", kForgePage}});
        app_ = std::make_unique<GtkApp>(main::generated_context(),
                                        bridge_configuration(server_->port(), std::string(kToken)));
        ASSERT_EQ(app_->failure(), "");
    }

    void TearDown() override {
        app_.reset();
        server_.reset();
    }

    framework::Window open_main(const std::string& url) {
        auto window = open_main_window(*app_, url);
        EXPECT_TRUE(window) << window.error();
        return window ? *window : framework::Window();
    }

    std::unique_ptr<PageServer> server_;
    std::unique_ptr<GtkApp> app_;
};

TEST_F(BridgeTest, PageOnTheControlOriginGetsTheTokenThroughTheBridge) {
    open_main(server_->url("/bridge.html"));
    auto token = app_->value("main", "return window.results && (window.results.token ?? window.results.error ?? null);");
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, kToken);

    auto image = app_->backend().snapshot("main");
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(has_detail(*image));
    std::filesystem::path folder = std::filesystem::path(ORLAVO_BINARY_DIR) / "gtk-screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(write_png(*image, (folder / "bridge-page.png").string()));
    EXPECT_GT(std::filesystem::file_size(folder / "bridge-page.png"), 1000u);
}

TEST_F(BridgeTest, SamePageFromLocalhostIsRefusedByTheFramework) {
    open_main(server_->url("/bridge.html", "localhost"));
    auto error = app_->value("main", "return window.results && (window.results.error ?? window.results.token ?? null);");
    ASSERT_TRUE(error) << error.error();
    EXPECT_EQ(*error, framework::permission_denied_error("local_credential"));
}

TEST_F(BridgeTest, NavigationToAnotherOriginIsCancelled) {
    auto window = open_main(server_->url("/bridge.html"));
    ASSERT_TRUE(app_->wait_for("main", "return document.readyState === 'complete';"));
    std::string elsewhere = server_->url("/other.html", "localhost");
    ASSERT_TRUE(app_->backend().evaluate("main", "location.href = " + framework::Json(elsewhere).dump() + "; return true;"));
    // The same origin's page afterwards proves that navigations still work and that the refused one is
    // over: had it gone ahead, its request would have reached the server first.
    std::string same = server_->url("/other.html");
    ASSERT_TRUE(app_->backend().evaluate("main", "setTimeout(() => { location.href = " + framework::Json(same).dump() +
                                                     "; }, 300); return true;"));
    ASSERT_TRUE(app_->wait_for("main", "return location.pathname === '/other.html';"));
    EXPECT_EQ(window.url(), framework::Result<std::string>(same));
    for (const auto& request : server_->requests()) {
        EXPECT_NE(request.host, "localhost:" + std::to_string(server_->port())) << request.path;
    }
}

TEST_F(BridgeTest, EventsFromNativeCodeReachThePageListeners) {
    open_main(server_->url("/bridge.html"));
    ASSERT_TRUE(app_->wait_for("main", "return window.results && 'token' in window.results;"));
    // The listen request settles asynchronously; emit until the listener has it, then once more to one window.
    bool received = false;
    for (int attempt = 0; attempt < 100 && !received; ++attempt) {
        ASSERT_TRUE(app_->app().emit("overlay-state", true));
        received = app_->wait_for("main", "return window.events.length > 0;", 100ms);
    }
    ASSERT_TRUE(received);
    ASSERT_TRUE(app_->backend().evaluate("main", "window.events = []; return true;"));
    ASSERT_TRUE(app_->app().emit_to("main", "overlay-state", false));
    ASSERT_TRUE(app_->app().emit_to("splash", "overlay-state", true));  // no such window: nothing arrives
    EXPECT_TRUE(app_->wait_for("main", "return JSON.stringify(window.events) === '[false]';"));
}

TEST_F(BridgeTest, CallsPostedByAnotherFrameAreNotAnswered) {
    ASSERT_TRUE(app_->app().window_builder("main", server_->url("/framed.html")).build());
    ASSERT_TRUE(app_->wait_for("main", "return window.sent === true;"));
    // A control call from the top document through the page-side object is answered meanwhile.
    auto control = app_->backend().evaluate("main", "return await window.__ORLAVO_INTERNALS__.invoke('local_credential');");
    ASSERT_TRUE(control) << control.error();
    EXPECT_EQ(*control, kToken);
    EXPECT_EQ(app_->backend().evaluate("main", "return window.hits.length;"), framework::Result<framework::Json>(0));
}

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
