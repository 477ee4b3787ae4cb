/*
 * Probes a port in two steps: a connection that succeeds means something listens there; otherwise
 * a listener bound briefly proves it free.
 */
#include "backend/port_probe.hpp"

#include "platform/loopback_tcp.hpp"

namespace orlavo::backend {

bool is_port_free(std::uint16_t port) {
    if (auto stream = platform::TcpStream::connect(port, kProbeConnectTimeout)) {
        stream->close();
        return false;
    }
    auto listener = platform::TcpListener::listen(port, 128);
    if (!listener) return false;
    listener->close();
    return true;
}

}  // namespace orlavo::backend
