#pragma once
// Starting the front-end development server of a development build and waiting until it answers.

#include <chrono>
#include <cstdint>

#include "backend/runtime.hpp"
#include "main/shell.hpp"
#include "platform/child_process.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::seconds kDevServerStartDeadline{30};
inline constexpr std::chrono::milliseconds kDevServerPollInterval{100};

// How "node" runs the server on the port: "<backend>/web/node_modules/vite/bin/vite.js --host 127.0.0.1
// --port <port> --strictPort" in "<backend>/web", standard input from the null device, the other two
// streams and the environment inherited. `node` is the program found on the search path.
platform::SpawnOptions dev_server_command(const ShellLayout& shell, std::uint16_t port, std::filesystem::path node);

// Runs the server on Shell.dev_server_port and waits (at most 30 s of the runtime's clock) until a
// connection to it succeeds. False when the port is already taken (nothing is started then), "node" is not
// on the PATH of the runtime's environment snapshot or cannot be started, the server exits, or it never
// answers. A started server is kept in Runtime.dev_server (replacing, not stopping, an earlier one) even
// when it fails; the shutdown stops it. Once Runtime.stopping is set, a new server is killed, not kept, and
// a shutdown that begins during the start returns only after the start has stored or killed its server.
bool start_dev_server(const ShellLayout& shell, Runtime& runtime);

}  // namespace orlavo::backend
