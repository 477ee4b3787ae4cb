// What a webview's documents get from native code, in real WebKitGTK under Xvfb: calls too deep for native
// code are refused before it reads them; event listeners live exactly as long as the document that
// registered them (a load that never commits keeps them, a new document drops them); answers meant for a
// document that has gone never reach the next one, whose callback ids start over.
#ifdef ORLAVO_HAVE_GTK

#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headless/headless_backend.hpp"
#include "framework/invoke.hpp"
#include "framework/permissions.hpp"
#include "gtk/support/gtk_app.hpp"
#include "gtk/support/page_server.hpp"
#include "main/generated_context.hpp"

namespace orlavo::gtk_testing {
namespace {

// Both pages listen through the page-side object itself: listen(event, sink) registers a callback that
// pushes each payload to sink and resolves once native code has accepted the listener.
const std::string kListenHelper = R"(<script>
  window.listen = (event, sink) => window.__ORLAVO_INTERNALS__.invoke('event:listen',
      {event, target: {kind: 'Any'}, handler: window.__ORLAVO_INTERNALS__.transformCallback((e) => sink.push(e.payload))})
    .then(() => true);
</script>)";

const std::string kFirstPage = "<!doctype html><html><body><p>first</p>" + kListenHelper + R"(<script>
  window.got = [];
  window.listening = listen('ping-event', window.got);
</script></body></html>)";

// The next document holds callbacks 1 to 300 before anything else, so any answer or event that reached it
// with an id of the first document would land in hits.
const std::string kSecondPage = "<!doctype html><html><body><p>second</p>" + kListenHelper + R"(<script>
  window.hits = [];
  for (let i = 0; i < 300; ++i) window.__ORLAVO_INTERNALS__.transformCallback((value) => window.hits.push(value));
  window.done = [];
  window.ready = false;
  listen('done-event', window.done).then(() => { window.ready = true; });
</script></body></html>)";

struct Probe {
    std::mutex mutex;
    std::optional<framework::Responder> held;
    std::vector<framework::PageLoadEvent> loads;

    bool holding() {
        std::lock_guard lock(mutex);
        return held.has_value();
    }
    // The URL that WebKit reports when a load starts may still be the old document's, so loads are told
    // apart by their order alone.
    bool saw_load(framework::PageLoadEvent::Stage stage, std::size_t from) {
        std::lock_guard lock(mutex);
        for (std::size_t i = from; i < loads.size(); ++i) {
            if (loads[i].stage == stage) return true;
        }
        return false;
    }
    std::size_t load_count() {
        std::lock_guard lock(mutex);
        return loads.size();
    }
};

bool eventually(const std::function<bool()>& condition) {
    return framework::headless::HeadlessBackend::wait_until(condition, 15s);
}

framework::Context context_with_test_commands() {
    auto context = main::generated_context();
    for (const char* command : {"hold", "ping"}) {
        context.permissions.push_back(framework::Permission{std::string("allow-") + command, {command}, {}});
    }
    return context;
}

class PageDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
        server_ = std::make_unique<PageServer>(
            std::map<std::string, std::string>{{"/first.html", kFirstPage}, {"/second.html", kSecondPage}},
            std::set<std::string>{"/nocontent"});
        auto port = server_->port();
        app_ = std::make_unique<GtkApp>(context_with_test_commands(), [probe = probe_, port](framework::Builder& builder) {
            builder.invoke_handler([probe](framework::Invoke& call) {
                if (call.command == "ping") {
                    call.responder.resolve("pong");
                    return true;
                }
                if (call.command != "hold") return false;
                std::lock_guard lock(probe->mutex);
                probe->held = call.responder;
                return true;
            });
            builder.setup([port](framework::AppHandle& app) -> framework::Result<void> {
                framework::Capability capability;
                capability.identifier = "test-pages";
                capability.windows = {"main"};
                capability.remote_urls = {"http://127.0.0.1:" + std::to_string(port) + "/*"};
                capability.permissions = {std::string(framework::kDefaultEventPermissionSet), "allow-hold",
                                          "allow-ping"};
                return app.authority().add_capability(capability);
            });
        });
        ASSERT_EQ(app_->failure(), "");
        auto built = app_->app()
                         .window_builder("main", server_->url("/first.html"))
                         .title("documents")
                         .inner_size(480, 320)
                         .on_page_load([probe = probe_](const framework::Window&, const framework::PageLoadEvent& event) {
                             std::lock_guard lock(probe->mutex);
                             probe->loads.push_back(event);
                         })
                         .build();
        ASSERT_TRUE(built) << built.error();
        ASSERT_TRUE(app_->wait_for("main", "return window.listening !== undefined && await window.listening;"));
    }

    void TearDown() override {
        if (server_) server_->release();
        app_.reset();
        server_.reset();
    }

    bool go_to(const std::string& path) {
        return app_->backend()
            .evaluate("main", "location.href = " + framework::Json(server_->url(path)).dump() + "; return true;")
            .has_value();
    }
    bool second_page_ready() {
        return app_->wait_for("main", "return location.pathname === '/second.html' && window.ready === true;");
    }

    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
    std::unique_ptr<PageServer> server_;
    std::unique_ptr<GtkApp> app_;
};

TEST_F(PageDocumentsTest, ArgumentsNestedTooDeeplyAreRefusedBeforeNativeCodeReadsThem) {
    // The page replaces JSON.stringify, so the page-side object posts an event payload a million levels
    // deep (2 MB); native code answers the invalid-argument error and goes on serving the page.
    auto refused = app_->backend().evaluate("main", R"(
        const deep = '['.repeat(1000000) + ']'.repeat(1000000);
        const original = JSON.stringify;
        JSON.stringify = (m) => '{"cmd":' + original(m.cmd) + ',"ok":' + m.ok + ',"err":' + m.err +
                                ',"args":{"event":"ping-event","payload":' + deep + '}}';
        try {
          await window.__ORLAVO_INTERNALS__.invoke('event:emit', {});
          return 'answered';
        } catch (error) {
          return error;
        } finally {
          JSON.stringify = original;
        })");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(*refused, framework::invalid_argument_error("event:emit", "args", "nested deeper than 256 levels"));

    // A payload within the bound goes through to the listener.
    auto sent = app_->backend().evaluate("main", R"(
        let payload = 1;
        for (let i = 0; i < 200; ++i) payload = [payload];
        return await window.__ORLAVO_INTERNALS__.invoke('event:emit', {event: 'ping-event', payload});)");
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_TRUE(sent->is_null());
    EXPECT_TRUE(app_->wait_for("main", "return window.got.length === 1 && JSON.stringify(window.got[0]).length === 401;"));
}

TEST_F(PageDocumentsTest, ListenersOutliveALoadThatNeverCommits) {
    std::size_t before = probe_->load_count();
    ASSERT_TRUE(go_to("/nocontent"));  // answered 204: the first page stays
    ASSERT_TRUE(eventually([&] { return probe_->saw_load(framework::PageLoadEvent::Stage::started, before); }));
    ASSERT_TRUE(eventually([&] { return probe_->saw_load(framework::PageLoadEvent::Stage::finished, before); }));
    ASSERT_TRUE(app_->app().emit("ping-event", "still here"));
    EXPECT_TRUE(app_->wait_for("main", "return window.got.includes('still here');"));
    EXPECT_EQ(app_->backend().evaluate("main", "return location.pathname;"), framework::Result<framework::Json>("/first.html"));
}

TEST_F(PageDocumentsTest, ListenersOfADocumentThatHasGoneDoNotReachTheNext) {
    server_->hold("/second.html");
    std::size_t before = probe_->load_count();
    ASSERT_TRUE(go_to("/second.html"));
    ASSERT_TRUE(eventually([&] { return probe_->saw_load(framework::PageLoadEvent::Stage::started, before); }));
    // The load has started but not committed: the first document is still shown and listens once more.
    auto late = app_->backend().evaluate("main", "return await listen('late-event', window.got);");
    ASSERT_EQ(late, framework::Result<framework::Json>(true));
    server_->release();
    ASSERT_TRUE(second_page_ready());

    ASSERT_TRUE(app_->app().emit("late-event", "late"));
    ASSERT_TRUE(app_->app().emit("ping-event", "ping"));
    ASSERT_TRUE(app_->app().emit("done-event", "done"));  // delivered after the two above, in order
    ASSERT_TRUE(app_->wait_for("main", "return window.done.length === 1;"));
    EXPECT_EQ(app_->backend().evaluate("main", "return window.hits;"), framework::Result<framework::Json>(framework::Json::array()));
}

TEST_F(PageDocumentsTest, AnAnswerForADocumentThatHasGoneNeverReachesTheNext) {
    ASSERT_TRUE(app_->backend().evaluate("main", "window.__ORLAVO_INTERNALS__.invoke('hold'); return true;"));
    ASSERT_TRUE(eventually([&] { return probe_->holding(); }));
    ASSERT_TRUE(go_to("/second.html"));
    ASSERT_TRUE(second_page_ready());
    {
        std::lock_guard lock(probe_->mutex);
        probe_->held->resolve("late");
        probe_->held->reject("later still");  // ignored: answered once
    }
    // The page's next call is answered after the late one was handled; by then nothing has reached hits.
    auto next = app_->backend().evaluate("main", "return await window.__ORLAVO_INTERNALS__.invoke('ping');");
    ASSERT_EQ(next, framework::Result<framework::Json>("pong"));
    EXPECT_EQ(app_->backend().evaluate("main", "return window.hits;"), framework::Result<framework::Json>(framework::Json::array()));
}

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
