/*
 * Tests the loopback TCP listener and stream: a listener on port 0 gets a free port, connect and
 * accept take time-outs, and connected_pair links a client to the accepted server end. Each
 * failure is checked for its own std::errc value, and every wait is bounded. A pair stays open
 * until its members are closed or go out of scope.
 */
#include "platform/loopback_tcp.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace orlavo::platform {
namespace {

using namespace std::chrono_literals;

// Keeps the listener alive beside both ends so port checks can compare against it.
struct Pair {
    TcpListener listener;
    TcpStream client;
    TcpStream server;
};

// Throws instead of asserting because a helper that returns a value cannot use ASSERT; gtest
// reports the uncaught exception as a test failure.
Pair connected_pair() {
    auto listener = TcpListener::listen(0);
    if (!listener) throw std::runtime_error("listen: " + listener.error().message());
    auto client = TcpStream::connect(listener->port(), 2s);
    if (!client) throw std::runtime_error("connect: " + client.error().message());
    auto server = listener->accept(2s);
    if (!server) throw std::runtime_error("accept: " + server.error().message());
    return Pair{std::move(*listener), std::move(*client), std::move(*server)};
}

// A port on which nothing listens (just freed).
std::uint16_t closed_port() {
    auto listener = TcpListener::listen(0);
    auto port = listener->port();
    listener->close();
    return port;
}

// Measures on the steady clock, so changes to the system time cannot affect the duration.
template <typename Body>
std::chrono::steady_clock::duration timed(Body body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::steady_clock::now() - start;
}

TEST(LoopbackTcp, ExchangesBytesBothWaysUntilClose) {
    auto pair = connected_pair();
    EXPECT_EQ(pair.client.peer_port(), pair.listener.port());
    EXPECT_EQ(pair.server.peer_port(), pair.client.local_port());

    // Larger than the socket buffers, so sending and reading must overlap and resend partial sends.
    std::string request(4 << 20, 'q');
    // Distinct first and last bytes show that nothing was lost or reordered at either end of the 4
    // MiB payload.
    request.front() = 'A';
    request.back() = 'Z';
    // The sender runs on its own thread because the server must read while the client still sends;
    // shutdown_write ends the stream so read_to_end can return.
    std::thread sender([&] {
        EXPECT_TRUE(pair.client.send_all(request).has_value());
        pair.client.shutdown_write();
    });
    // The 8 MiB bound is twice the payload, so only the end of the stream stops this read.
    auto received = pair.server.read_to_end(8 << 20);
    sender.join();
    ASSERT_TRUE(received.has_value()) << received.error().message();
    EXPECT_EQ(*received, request);

    ASSERT_TRUE(pair.server.send_all("HTTP/1.1 200 OK\r\n\r\n{}").has_value());
    // Closing the server ends the client's stream, so read_to_end returns the whole response.
    pair.server.close();
    EXPECT_EQ(pair.client.read_to_end(1024).value(), "HTTP/1.1 200 OK\r\n\r\n{}");
}

TEST(LoopbackTcp, FailuresAreTheirOwnErrorsAndEveryWaitIsBounded) {
    auto refused = TcpStream::connect(closed_port(), 1s);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::connection_refused);

    auto listener = TcpListener::listen(0).value();
    std::error_code accept_error;
    auto accept_time = timed([&] { accept_error = listener.accept(50ms).error(); });
    EXPECT_EQ(accept_error, std::errc::timed_out);
    // The time-out is a lower bound; the 5 s limit only catches a wait that never ends.
    EXPECT_GE(accept_time, 50ms);
    EXPECT_LT(accept_time, 5s);
    EXPECT_EQ(listener.accept(0ms).error(), std::errc::timed_out) << "zero only takes a waiting connection";

    auto pair = connected_pair();
    char buffer[16];
    // Both a 30 ms and a zero read time-out must fail with timed_out; zero means return at once,
    // not wait forever.
    for (auto timeout : {std::chrono::nanoseconds(30ms), std::chrono::nanoseconds(0)}) {
        ASSERT_TRUE(pair.client.set_read_timeout(timeout).has_value());
        std::error_code read_error;
        auto read_time = timed([&] { read_error = pair.client.read_some(buffer).error(); });
        EXPECT_EQ(read_error, std::errc::timed_out) << "time-out " << timeout.count() << " ns";
        EXPECT_GE(read_time, timeout);
        EXPECT_LT(read_time, 5s) << "a zero time-out must not mean no limit";
    }
}

TEST(LoopbackTcp, ReadToEndStopsAtItsBound) {
    auto pair = connected_pair();
    ASSERT_TRUE(pair.server.send_all(std::string(100, 'x')).has_value());
    pair.server.close();
    // 100 bytes against a bound of 99 fail with message_size, while a bound of exactly 100
    // succeeds, so the bound is inclusive.
    EXPECT_EQ(pair.client.read_to_end(99).error(), std::errc::message_size);

    auto exact = connected_pair();
    ASSERT_TRUE(exact.server.send_all(std::string(100, 'x')).has_value());
    exact.server.close();
    EXPECT_EQ(exact.client.read_to_end(100).value().size(), 100u);
}

TEST(LoopbackTcp, SendingToAGonePeerFailsWithoutSigpipe) {
    // With the default disposition a SIGPIPE would end this test process.
    auto old_handler = std::signal(SIGPIPE, SIG_DFL);
    auto pair = connected_pair();
    pair.server.close();
    std::expected<void, std::error_code> sent;
    // Early sends can still succeed after the peer closes, so the loop keeps sending until one
    // fails, up to 100 tries.
    for (int i = 0; i < 100 && sent; ++i) {
        sent = pair.client.send_all(std::string(65536, 'x'));
        std::this_thread::sleep_for(1ms);
    }
    // Restores the old disposition before any assertion can end the test early.
    std::signal(SIGPIPE, old_handler);
    ASSERT_FALSE(sent.has_value());
    EXPECT_TRUE(sent.error() == std::errc::broken_pipe || sent.error() == std::errc::connection_reset)
        << sent.error().message();
}

TEST(LoopbackTcp, PortIsReusableAfterConnectionsButNeverShared) {
    auto pair = connected_pair();
    const auto port = pair.listener.port();

    // While the first listener is open, a second one on its port fails with address_in_use.
    auto second = TcpListener::listen(port);
    ASSERT_FALSE(second.has_value()) << "two listeners on one port";
    EXPECT_EQ(second.error(), std::errc::address_in_use);

    // The server side closing first leaves its end in TIME_WAIT, which SO_REUSEADDR lets a new
    // listener bind past.
    pair.server.close();
    // The empty read shows the client saw the server's close before the remaining sockets are
    // closed.
    EXPECT_EQ(pair.client.read_to_end(16).value(), "");
    pair.client.close();
    pair.listener.close();
    auto relaunch = TcpListener::listen(port);
    EXPECT_TRUE(relaunch.has_value()) << relaunch.error().message();
}

}  // namespace
}  // namespace orlavo::platform
