#include "framework/page/ipc_script.hpp"
#include "framework/invoke.hpp"
#include "framework/page/message_limits.hpp"
#include "framework/page/script_text.hpp"
#include "framework/support/page_messages.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace orlavo::framework::page {
namespace {

TEST(PageScriptText, SubstituteReplacesEveryOccurrenceAndNothingElse) {
    struct Case {
        std::string_view script, placeholder, value, expected;
    };
    const Case cases[] = {
        {"a $P b $P", "$P", "x", "a x b x"},
        {"$P$P", "$P", "", ""},
        {"$P$P", "$P", "$P", "$P$P"},  // a value holding the placeholder is not replaced again
        {"no placeholder", "$P", "x", "no placeholder"},
        {"$$PP", "$P", "x", "$xP"},
        {"", "$P", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(substitute(c.script, c.placeholder, c.value), c.expected) << c.script;
    }
    EXPECT_THROW(static_cast<void>(substitute("x", "", "y")), std::invalid_argument);
}

TEST(PageIpcScript, TransportTakesThePlaceholdersPlace) {
    std::ifstream in(ORLAVO_SOURCE_DIR "/src/framework/page/ipc.js", std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    ASSERT_EQ(ipc_js(), source.str());
    const std::string transport = "function (m) { window.webkit.messageHandlers.orlavo.postMessage(m); }";
    const auto script = ipc_script(transport);
    EXPECT_EQ(script.find("__ORLAVO_IPC_TRANSPORT__"), std::string::npos);
    EXPECT_NE(script.find("})(" + transport + ");"), std::string::npos);
}

TEST(PageIpcMessage, ReadsArgumentsOrBytes) {
    const auto call = parse_message(R"({"cmd":"auth_bind","ok":3,"err":4,"args":{"userId":null}})");
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->command, "auth_bind");
    EXPECT_EQ(call->ok, 3u);
    EXPECT_EQ(call->err, 4u);
    EXPECT_EQ(call->args, nlohmann::json({{"userId", nullptr}}));
    EXPECT_FALSE(call->bytes.has_value());

    const auto bytes = parse_message(R"({"cmd":"x","ok":9007199254740991,"err":1,"bytes":"AP9oaQ=="})");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(bytes->bytes, "AP9oaQ==");
    EXPECT_TRUE(bytes->args.is_null());
    EXPECT_EQ(bytes->ok, 9007199254740991u);
}

TEST(PageIpcMessage, RejectsWhatIsNotACommandMessage) {
    const char* bad[] = {
        "",
        "not json",
        "[1,2]",
        R"("text")",
        R"({"ok":1,"err":2,"args":{}})",
        R"({"cmd":5,"ok":1,"err":2,"args":{}})",
        R"({"cmd":"x","err":2,"args":{}})",
        R"({"cmd":"x","ok":0,"err":2,"args":{}})",
        R"({"cmd":"x","ok":-1,"err":2,"args":{}})",
        R"({"cmd":"x","ok":1.5,"err":2,"args":{}})",
        R"({"cmd":"x","ok":"1","err":2,"args":{}})",
        R"({"cmd":"x","ok":9007199254740992,"err":2,"args":{}})",
        R"({"cmd":"x","ok":2,"err":2,"args":{}})",
        R"({"cmd":"x","ok":1,"err":2})",
        R"({"cmd":"x","ok":1,"err":2,"args":{},"bytes":""})",
        R"({"cmd":"x","ok":1,"err":2,"bytes":[1,2]})",
    };
    for (const auto* text : bad) {
        EXPECT_FALSE(parse_message(text).has_value()) << text;
    }
}

using orlavo::framework::testing::command_message;
using orlavo::framework::testing::nested_arrays;

TEST(PageIpcLimits, NestingIsMeasuredOnTheRawText) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool deeper;
    };
    const Case cases[] = {
        {"[]", 1, false},
        {"[[]]", 1, true},
        {R"({"a":[1],"b":{}})", 2, false},
        {R"({"a":[1],"b":{}})", 1, true},
        {R"(["[[[[{{"])", 1, false},       // brackets inside a string do not count
        {R"(["\"[[", "]"])", 1, false},    // nor after an escaped quote, which does not end the string
        {R"(["\\", [[]]])", 2, true},      // an escaped backslash does not escape the closing quote
        {"]]][[", 2, false},               // stray closing brackets do not make room for more
        {std::string(1'000'000, '['), 256, true},
        {nested_arrays(1'000'000), 1'000'000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nested_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 40) << " / " << c.limit;
    }
}

TEST(PageIpcLimits, CallsBeyondTheBoundsAreRefusedWithOnlyTheirEnvelopeRead) {
    const auto at_limit = parse_message(command_message("event:emit", 3, 4, nested_arrays(kMaxArgumentDepth)));
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_FALSE(at_limit->refusal.has_value());
    EXPECT_EQ(at_limit->args.dump(), nested_arrays(kMaxArgumentDepth));

    const std::string too_deep = invalid_argument_error("event:emit", "args", "nested deeper than 256 levels");
    const std::string too_large = "the message is larger than 4194304 bytes";
    struct Case {
        const char* what;
        std::string text;
        std::string refusal;
    };
    const Case cases[] = {
        {"one level too deep", command_message("event:emit", 3, 4, nested_arrays(kMaxArgumentDepth + 1)), too_deep},
        {"a million levels", command_message("event:emit", 3, 4, nested_arrays(1'000'000)), too_deep},
        {"deep and then the name",
         R"({"args":)" + nested_arrays(1'000'000) + R"(,"ok":3,"err":4,"cmd":"event:emit"})", too_deep},
        {"too large", command_message("write", 3, 4, '"' + std::string(kMaxMessageBytes, 'a') + '"'),
         invalid_argument_error("write", "args", too_large)},
        {"too large in bytes", R"({"cmd":"write","ok":3,"err":4,"bytes":")" + std::string(kMaxMessageBytes, 'A') + R"("})",
         invalid_argument_error("write", "bytes", too_large)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = parse_message(c.text);
        ASSERT_TRUE(refused.has_value()) << refused.error();
        EXPECT_EQ(refused->ok, 3u);
        EXPECT_EQ(refused->err, 4u);
        EXPECT_EQ(refused->refusal, c.refusal);
        EXPECT_TRUE(refused->args.is_null());
        EXPECT_FALSE(refused->bytes.has_value());
    }

    // Beyond the bounds and without a readable envelope: nothing to answer, dropped.
    const std::string unanswerable[] = {
        nested_arrays(1'000'000),
        std::string(1'000'000, '['),
        R"({"cmd":"x","ok":1,"args":)" + nested_arrays(1'000'000) + "}",
        R"({"cmd":"x","ok":1,"err":2,"args":)" + std::string(1'000'000, '['),
        R"({"inner":{"cmd":"x","ok":1,"err":2},"args":)" + nested_arrays(300) + "}",
    };
    for (const auto& text : unanswerable) {
        EXPECT_FALSE(parse_message(text).has_value()) << text.substr(0, 60);
    }
}

TEST(PageIpcAnswer, ScriptsCallTheRegisteredCallbackWithAnAsciiLiteral) {
    EXPECT_EQ(callback_script(7, "Unauthorized origin."),
              R"(window.__ORLAVO_INTERNALS__.runCallback(7, "Unauthorized origin.");)");
    EXPECT_EQ(callback_script(1, nullptr), "window.__ORLAVO_INTERNALS__.runCallback(1, null);");
    // Line and paragraph separators, quotes and non-ASCII text are escaped; broken UTF-8 does not throw.
    EXPECT_EQ(callback_script(2, "a\u2028b\u2029\"ñ</script>"),
              R"(window.__ORLAVO_INTERNALS__.runCallback(2, "a\u2028b\u2029\"\u00f1</script>");)");
    EXPECT_EQ(callback_script(3, std::string("x\xff")), R"(window.__ORLAVO_INTERNALS__.runCallback(3, "x\ufffd");)");
    EXPECT_EQ(event_script(12, "overlay-state", 100, true),
              R"(window.__ORLAVO_INTERNALS__.runCallback(12, {"event":"overlay-state","id":100,"payload":true});)");
}

TEST(PageIpcAnswer, AnswerTextsAndEventListenersAreJsonData) {
    // A value handed back is a string, not script: no ASCII escaping is needed, broken UTF-8 is replaced.
    EXPECT_EQ(answer_text(7, "Unauthorized origin."), R"([7,"Unauthorized origin."])");
    EXPECT_EQ(answer_text(2, "a\u2028ñ"), "[2,\"a\u2028ñ\"]");
    EXPECT_EQ(answer_text(3, std::string("x\xff")), "[3,\"x\uFFFD\"]");
    const std::pair<std::uint64_t, std::uint64_t> listeners[] = {{12, 100}, {13, 101}};
    EXPECT_EQ(event_listeners_text(listeners), "[[12,100],[13,101]]");
}

}  // namespace
}  // namespace orlavo::framework::page
