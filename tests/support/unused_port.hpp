#pragma once
// A loopback port that a test binds later, or hands to a child that binds it.
//
// A port from bind(0) comes from the ephemeral range, which the outgoing connections of every test running at the
// same moment draw from as well: once released, it can become some connection's local port before the test binds it
// again. These ports come from below that range instead, each process starting at a place of its own, and each was
// free when it was handed out.

#include <cstdint>

namespace orlavo::testing {

std::uint16_t unused_loopback_port();

}  // namespace orlavo::testing
