#pragma once
// Whether a loopback port is free for the speech service.

#include <chrono>
#include <cstdint>

namespace orlavo::backend {

inline constexpr std::chrono::milliseconds kProbeConnectTimeout{250};

// False when something accepts a connection on 127.0.0.1:port (250 ms to try), or when a listener
// cannot be bound there; true when one can (it is closed at once). The probe listener sets
// SO_REUSEADDR, so connections of an earlier launch lingering in TIME_WAIT do not count as a user.
bool is_port_free(std::uint16_t port);

}  // namespace orlavo::backend
