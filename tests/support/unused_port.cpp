#include "support/unused_port.hpp"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "platform/loopback_tcp.hpp"

namespace orlavo::testing {
namespace {

// Below Linux's default ephemeral range (32768 and up) and clear of the application's own ports (18765–18788) and
// the development server's default (5173).
constexpr std::uint32_t kFirstPort = 20000;
constexpr std::uint32_t kPortCount = 12000;
constexpr std::uint32_t kPortsPerProcess = 8;

}  // namespace

std::uint16_t unused_loopback_port() {
    static std::atomic<std::uint32_t> handed_out{0};
    // Processes started close together have close process ids, so each gets its own run of ports to start from.
    const auto start = static_cast<std::uint32_t>(::getpid()) % (kPortCount / kPortsPerProcess) * kPortsPerProcess;
    for (std::uint32_t tried = 0; tried < kPortCount; ++tried) {
        const auto port = static_cast<std::uint16_t>(kFirstPort + (start + handed_out++) % kPortCount);
        if (platform::TcpListener::listen(port)) return port;
    }
    throw std::runtime_error("no unused loopback port below the ephemeral range");
}

}  // namespace orlavo::testing
