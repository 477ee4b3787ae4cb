// The command path from a page: permission check, dispatcher, responder, argument helpers, events.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "framework/support/page_messages.hpp"
#include "framework/support/running_app.hpp"

namespace orlavo::framework {
namespace {

using orlavo::framework::testing::RunningApp;

constexpr const char* kServicePage = "http://127.0.0.1:18787/index.html";

// The handler of these tests: "ping" answers at once, "echo" answers its "value" argument, "later" answers
// from a task, "drop" takes the call and never answers, "menu_pos" decodes the number "x", "hold" keeps the
// call until the test answers it.
struct Dispatcher {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::optional<Responder> held;

    bool holding() {
        std::lock_guard lock(mutex);
        return held.has_value();
    }

    bool operator()(Invoke& call) {
        ++calls;
        if (call.command == "ping") {
            call.responder.resolve("pong");
            call.responder.resolve("second answer");  // ignored
            call.responder.reject("third answer");    // ignored
            return true;
        }
        if (call.command == "echo") {
            auto value = optional_arg(call, "value");
            if (!value) {
                call.responder.reject(value.error());
            } else {
                call.responder.resolve(value->has_value() ? **value : Json("none"));
            }
            return true;
        }
        if (call.command == "later") {
            call.webview.app().async_runtime().spawn([moved = std::move(call)]() mutable {
                auto url = moved.webview.url();  // from a task: one message to the loop
                moved.responder.resolve(url ? Json(*url) : Json(url.error()));
            });
            return true;
        }
        if (call.command == "drop") return true;  // the call goes out of scope unanswered
        if (call.command == "hold") {
            std::lock_guard lock(mutex);
            held = call.responder;
            return true;
        }
        if (call.command == "menu_pos") {
            auto x = optional_number_arg(call, "x");
            if (!x) {
                call.responder.reject(x.error());
            } else {
                call.responder.resolve(x->has_value() ? Json(**x) : Json(nullptr));
            }
            return true;
        }
        return false;
    }
};

class CommandBridge : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<RunningApp>([this](Builder& b) {
            b.invoke_handler([this](Invoke& call) { return dispatcher_(call); });
        });
        ASSERT_TRUE(app_->app().authority().add_capability(orlavo::framework::testing::backend_capability()).has_value());
        app_->open_window("main", kServicePage);
    }

    Dispatcher dispatcher_;
    std::unique_ptr<RunningApp> app_;
};

TEST_F(CommandBridge, AdmittedCallReachesTheHandlerAndIsAnsweredOnce) {
    EXPECT_EQ(app_->backend().call("main", "ping"), Result<Json>(Json("pong")));
}

TEST_F(CommandBridge, CommandTheHandlerDoesNotTakeGetsTheNotFoundError) {
    auto answer = app_->backend().call("main", "ghost");  // permitted, but the handler answers false
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "command ghost not found");
    EXPECT_EQ(dispatcher_.calls.load(), 1);
}

TEST_F(CommandBridge, NamesMatchExactly) {
    for (const char* name : {"Ping", "ping ", " ping"}) {
        auto answer = app_->backend().call("main", name);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), permission_denied_error(name));
    }
    EXPECT_EQ(dispatcher_.calls.load(), 0);
}

TEST_F(CommandBridge, RefusedCallNeverReachesApplicationCode) {
    struct Case {
        const char* label;
        const char* url;
    };
    const Case cases[] = {
        {"main", "http://localhost:18787/index.html"},     // same service, other host name
        {"main", "http://127.0.0.1:18788/index.html"},     // another port
        {"main", "https://127.0.0.1:18787/index.html"},    // https
        {"main", "http://evil.example/?u=127.0.0.1:18787"},
        {"main", "orlavo://localhost/index.html"},         // our own pages: the capability is not local
        {"splash", kServicePage},                          // a window the capability does not list
    };
    for (const auto& c : cases) {
        if (std::string(c.label) == "splash") {
            app_->open_window("splash", c.url);
        } else {
            ASSERT_TRUE(app_->backend().set_page_url(c.label, c.url).has_value());
        }
        auto answer = app_->backend().call(c.label, "ping");
        ASSERT_FALSE(answer.has_value()) << c.label << " " << c.url;
        EXPECT_EQ(answer.error(), "command ping not allowed: no capability grants it to this page");
    }
    EXPECT_EQ(dispatcher_.calls.load(), 0);
}

TEST_F(CommandBridge, TaskAnswersLaterAndReadsTheUrlThroughTheLoop) {
    EXPECT_EQ(app_->backend().call("main", "later"), Result<Json>(Json(kServicePage)));
}

TEST_F(CommandBridge, DroppedResponderAnswersWithAnError) {
    auto answer = app_->backend().call("main", "drop");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "command drop ended without an answer");
}

TEST_F(CommandBridge, ArgumentDecoding) {
    struct Case {
        const char* command;
        InvokeBody body;
        Result<Json> expected;
    };
    const Case cases[] = {
        {"echo", Json{{"value", {1, 2}}}, Json({1, 2})},
        {"echo", Json{{"value", nullptr}}, Json("none")},
        {"echo", Json::object(), Json("none")},
        {"echo", Json::array({1}), Json("none")},
        {"echo", InvokeBody::raw({1, 2, 3}),
         std::unexpected(std::string(
             "invalid args `value` for command `echo`: the call carries a raw byte body, not JSON arguments"))},
        {"menu_pos", Json{{"x", 12}}, Json(12.0)},
        {"menu_pos", Json{{"x", 1.5}}, Json(1.5)},
        {"menu_pos", Json{{"x", nullptr}}, Json(nullptr)},
        {"menu_pos", Json{{"x", "12"}},
         std::unexpected(std::string("invalid args `x` for command `menu_pos`: expected a number, got string"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_->backend().call("main", c.command, c.body), c.expected) << c.command;
    }
}

TEST_F(CommandBridge, DenyBeatsAllow) {
    Capability deny;
    deny.identifier = "deny-ping-too";
    deny.windows = {"main"};
    deny.remote_urls = {"http://127.0.0.1:18787/*"};
    deny.permissions = {"deny-ping"};
    ASSERT_TRUE(app_->app().authority().add_capability(deny).has_value());
    EXPECT_FALSE(app_->backend().call("main", "ping").has_value());
    EXPECT_EQ(app_->backend().call("main", "echo", Json{{"value", 1}}), Result<Json>(Json(1)));
}

TEST_F(CommandBridge, EventsReachListenersOfTheTargetWindows) {
    app_->open_window("overlay", "http://127.0.0.1:18787/overlay.html");
    auto listen = [&](const char* label, std::uint64_t handler) {
        auto id = app_->backend().call(label, "event:listen",
                                       Json{{"event", "overlay-state"}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
        EXPECT_TRUE(id.has_value() && id->is_number_unsigned());
        return id.value_or(Json(0)).get<std::uint64_t>();
    };
    auto main_id = listen("main", 7);
    listen("overlay", 9);

    ASSERT_TRUE(app_->app().emit("overlay-state", true).has_value());
    ASSERT_TRUE(app_->app().emit_to("overlay", "overlay-menu", "pin").has_value());
    ASSERT_TRUE(app_->backend().call("main", "event:unlisten", Json{{"event", "overlay-state"}, {"eventId", main_id}})
                    .has_value());
    ASSERT_TRUE(app_->app().emit("overlay-state", false).has_value());
    ASSERT_TRUE(app_->backend().sync().has_value());

    auto main = app_->backend().window("main");
    auto overlay = app_->backend().window("overlay");
    ASSERT_EQ(main->events.size(), 2u);  // both broadcasts, the second with no listener left
    EXPECT_EQ(main->events[0].listeners.size(), 1u);
    EXPECT_EQ(main->events[0].listeners[0].handler_id, 7u);
    EXPECT_TRUE(main->events[1].listeners.empty());
    ASSERT_EQ(overlay->events.size(), 3u);
    EXPECT_EQ(overlay->events[1].event, "overlay-menu");
    EXPECT_EQ(overlay->events[1].payload, Json("pin"));
    EXPECT_EQ(overlay->events[2].listeners.size(), 1u);
}

TEST_F(CommandBridge, ANewDocumentForgetsItsListeners) {
    auto listened = app_->backend().call("main", "event:listen",
                                         Json{{"event", "ui-navigate"}, {"target", {{"kind", "Any"}}}, {"handler", 3}});
    ASSERT_TRUE(listened.has_value()) << listened.error();
    ASSERT_TRUE(app_->backend().reload("main").has_value());
    ASSERT_TRUE(app_->app().emit_to("main", "ui-navigate", "/live").has_value());
    ASSERT_TRUE(app_->backend().sync().has_value());
    EXPECT_TRUE(app_->backend().window("main")->events.back().listeners.empty());
}

TEST_F(CommandBridge, MessagesBeyondTheBoundsAreRefusedBeforeAnythingReadsThem) {
    using orlavo::framework::testing::command_message;
    using orlavo::framework::testing::nested_arrays;
    auto& backend = app_->backend();
    // A page that replaced JSON.stringify posts an event payload a million levels deep.
    auto deep_emit = command_message("event:emit", 1, 2, R"({"event":"x","payload":)" + nested_arrays(1'000'000) + "}");
    // Scanning two megabytes takes seconds in a ThreadSanitizer build on a loaded machine.
    constexpr auto kLongScan = std::chrono::seconds(60);
    EXPECT_EQ(backend.post_message("main", deep_emit, kLongScan), Result<bool>(true));
    // 256 levels of arguments are still read, answered and walked.
    auto at_limit = command_message("echo", 3, 4, R"({"value":)" + nested_arrays(255) + "}");
    EXPECT_EQ(backend.post_message("main", at_limit), Result<bool>(true));
    // No callback to answer.
    EXPECT_EQ(backend.post_message("main", nested_arrays(1'000'000), kLongScan), Result<bool>(false));

    ASSERT_TRUE(
        headless::HeadlessBackend::wait_until([&] { return backend.window("main")->answers.size() == 2; }, kLongScan));
    ASSERT_TRUE(backend.sync().has_value());
    auto window = backend.window("main");
    ASSERT_EQ(window->answers.size(), 2u);
    EXPECT_EQ(window->answers[0].callback, 2u);
    EXPECT_EQ(window->answers[0].value, invalid_argument_error("event:emit", "args", "nested deeper than 256 levels"));
    EXPECT_EQ(window->answers[1].callback, 3u);
    EXPECT_EQ(window->answers[1].value.dump(), nested_arrays(255));
    EXPECT_EQ(dispatcher_.calls.load(), 1);  // the echo alone
    EXPECT_TRUE(window->events.empty());
}

TEST_F(CommandBridge, AnAnswerForADocumentThatHasGoneIsDropped) {
    using orlavo::framework::testing::command_message;
    auto& backend = app_->backend();
    ASSERT_EQ(backend.post_message("main", command_message("hold", 1, 2, "{}")), Result<bool>(true));
    ASSERT_TRUE(headless::HeadlessBackend::wait_until([&] { return dispatcher_.holding(); }));
    ASSERT_TRUE(backend.reload("main").has_value());
    // The new document's first call has the same callback ids as the held one.
    ASSERT_EQ(backend.post_message("main", command_message("ping", 1, 2, "{}")), Result<bool>(true));
    {
        std::lock_guard lock(dispatcher_.mutex);
        dispatcher_.held->resolve("late");
    }
    ASSERT_EQ(backend.post_message("main", command_message("ping", 3, 4, "{}")), Result<bool>(true));
    ASSERT_TRUE(backend.sync().has_value());
    auto answers = backend.window("main")->answers;
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].callback, 1u);
    EXPECT_EQ(answers[0].value, "pong");
    EXPECT_EQ(answers[1].callback, 3u);
    EXPECT_EQ(answers[1].value, "pong");
}

TEST_F(CommandBridge, EventListeningNeedsTheEventPermissions) {
    Capability no_events;
    no_events.identifier = "no-events";
    no_events.windows = {"side"};
    no_events.remote_urls = {"http://127.0.0.1:18787/*"};
    no_events.permissions = {"allow-ping"};
    ASSERT_TRUE(app_->app().authority().add_capability(no_events).has_value());
    app_->open_window("side", kServicePage);
    EXPECT_TRUE(app_->backend().call("side", "ping").has_value());
    EXPECT_FALSE(app_->backend()
                     .call("side", "event:listen", Json{{"event", "x"}, {"target", {{"kind", "Any"}}}, {"handler", 1}})
                     .has_value());
}

}  // namespace
}  // namespace orlavo::framework
