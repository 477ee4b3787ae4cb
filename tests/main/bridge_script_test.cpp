#include "main/bridge/bridge_script.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace orlavo::main {
namespace {

std::string source_text() {
    std::ifstream in(ORLAVO_SOURCE_DIR "/src/main/bridge/bridge.js", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

TEST(BridgeScript, BuildKeepsTheSourceTextByteForByte) {
    const auto source = source_text();
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(bridge_js(), source);
}

TEST(BridgeScript, InjectedTextIsTheSourceWithOnlyThePlatformFilledIn) {
    const std::string_view placeholder = "__OV_PLATFORM__";
    const auto source = source_text();
    ASSERT_EQ(count(source, placeholder), 1u);
    const auto& script = bridge_script();
    EXPECT_EQ(count(script, placeholder), 0u);
    EXPECT_EQ(count(script, "__OV_"), 0u);
    EXPECT_NE(script.find("var platform = 'linux';"), std::string::npos);
    auto expected = source;
    expected.replace(source.find(placeholder), placeholder.size(), "linux");
    EXPECT_EQ(script, expected);
    EXPECT_EQ(&bridge_script(), &script);
}

TEST(BridgeScript, EveryPlaceholderIsReplacedForAnyPlatformName) {
    const auto darwin = bridge_script_for("darwin");
    EXPECT_EQ(count(darwin, "__OV_PLATFORM__"), 0u);
    EXPECT_NE(darwin.find("var platform = 'darwin';"), std::string::npos);
    EXPECT_EQ(darwin.size(), bridge_js().size() - std::string_view("__OV_PLATFORM__").size() + 6);
}

}  // namespace
}  // namespace orlavo::main
