// The port probe against real loopback sockets.
#include <gtest/gtest.h>

#include "backend/port_probe.hpp"
#include "platform/loopback_tcp.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;

TEST(PortProbe, PortWithAListenerIsInUse) {
    auto listener = platform::TcpListener::listen(0);
    ASSERT_TRUE(listener.has_value());
    EXPECT_FALSE(is_port_free(listener->port()));
}

TEST(PortProbe, PortThatNothingHoldsIsFreeAndStaysFreeAfterTheProbe) {
    std::uint16_t port;
    {
        auto listener = platform::TcpListener::listen(0);
        ASSERT_TRUE(listener.has_value());
        port = listener->port();
    }
    EXPECT_TRUE(is_port_free(port));
    EXPECT_TRUE(is_port_free(port));  // the probe's own listener was closed
    EXPECT_TRUE(platform::TcpListener::listen(port).has_value());
}

TEST(PortProbe, AddressHeldByASocketThatDoesNotListenIsInUse) {
    // A connected client socket holds its local address without listening: a connection to it is
    // refused, and only the failed bind tells that the port is taken.
    auto listener = platform::TcpListener::listen(0);
    ASSERT_TRUE(listener.has_value());
    auto client = platform::TcpStream::connect(listener->port(), 1s);
    ASSERT_TRUE(client.has_value());
    auto accepted = listener->accept(1s);
    ASSERT_TRUE(accepted.has_value());
    std::uint16_t held = client->local_port();
    ASSERT_NE(held, 0);
    ASSERT_FALSE(platform::TcpStream::connect(held, 250ms).has_value());
    EXPECT_FALSE(is_port_free(held));
}

TEST(PortProbe, PortLeftInTimeWaitByAnEarlierLaunchIsFree) {
    // The side that closes first keeps the port in TIME_WAIT; SO_REUSEADDR lets the probe bind it anyway.
    std::uint16_t port;
    {
        auto listener = platform::TcpListener::listen(0);
        ASSERT_TRUE(listener.has_value());
        port = listener->port();
        auto client = platform::TcpStream::connect(port, 1s);
        ASSERT_TRUE(client.has_value());
        auto accepted = listener->accept(1s);
        ASSERT_TRUE(accepted.has_value());
        accepted->close();  // the server closes first
        char byte = 0;
        (void)client->read_some(std::span<char>(&byte, 1));
        client->close();
    }
    EXPECT_TRUE(is_port_free(port));
}

}  // namespace
}  // namespace orlavo::backend
