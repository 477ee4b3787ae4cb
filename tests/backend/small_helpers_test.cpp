// The service environment's map, paths as text and the interface origin.
#include <gtest/gtest.h>

#include "backend/env_map.hpp"
#include "backend/interface_origin.hpp"
#include "backend/path_text.hpp"

namespace orlavo::backend {
namespace {

// Setting an existing name replaces its value. Names sort by bytes, so "PATH" and "Path" stay
// distinct and both come before "b".
TEST(SetEnv, ReplacesAndKeepsNamesInByteOrder) {
    EnvMap environment;
    set_env(environment, "b", "1");
    set_env(environment, "PATH", "/usr/bin");
    set_env(environment, "b", "2");
    set_env(environment, "Path", "other");
    EXPECT_EQ(environment, (EnvMap{{"PATH", "/usr/bin"}, {"Path", "other"}, {"b", "2"}}));
    EXPECT_EQ(environment.begin()->first, "PATH");
}

// Valid UTF-8 passes through unchanged, non-ASCII letters included. An invalid byte becomes the
// three-byte replacement character.
TEST(PathToString, InvalidBytesBecomeTheReplacementCharacter) {
    EXPECT_EQ(path_to_string("/opt/Orlavo/backend"), "/opt/Orlavo/backend");
    EXPECT_EQ(path_to_string("/home/zoë/datos"), "/home/zoë/datos");
    EXPECT_EQ(path_to_string(std::string("/tmp/a\xFF" "b")), "/tmp/a\xEF\xBF\xBD" "b");
}

// A default layout points at control port 18787. Once dev_server_port is set, the interface origin
// uses it, while the service origin stays on the control port.
TEST(InterfaceOrigin, DevelopmentPortWinsOverTheControlPort) {
    ShellLayout layout;
    EXPECT_EQ(interface_origin(layout), "http://127.0.0.1:18787");
    layout.dev_server_port = 5173;
    EXPECT_EQ(interface_origin(layout), "http://127.0.0.1:5173");
    EXPECT_EQ(service_origin(layout), "http://127.0.0.1:18787");
}

}  // namespace
}  // namespace orlavo::backend
