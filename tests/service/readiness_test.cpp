// The readiness announcement: the line rule, the channel from the reader to the start, the bounded wait on the
// injected clock, and the local token handed to the service.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "backend/local_token.hpp"
#include "backend/service_readiness.hpp"
#include "telemetry/support/telemetry_world.hpp"
#include "util/uuid.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;

// The cases pin the rule down: the exact prefix at the very start of the line, matched
// case-sensitively and with the literal loopback address. Then at most one plus sign, then decimal
// digits (leading zeros allowed) whose value fits 16 bits and equals the expected port. After that
// only whitespace may follow, where Unicode spaces count but a zero-width space does not.
TEST(ReadinessLine, RuleToTheByte) {
    struct Case {
        std::string line;
        bool announces;
    };
    const std::string prefix = "Control server on http://127.0.0.1:";
    const std::vector<Case> cases = {
        {prefix + "18787", true},
        {prefix + "18787   ", true},
        {prefix + "18787\t \r", true},
        {prefix + "18787\xC2\xA0", true},          // no-break space
        {prefix + "18787\xE3\x80\x80", true},      // ideographic space
        {prefix + "+18787", true},
        {prefix + "0018787", true},
        {" " + prefix + "18787", false},
        {"\t" + prefix + "18787", false},
        {prefix + "18787/", false},
        {prefix + "18787 ready", false},
        {prefix + "18788", false},
        {prefix + "", false},
        {prefix + "+", false},
        {prefix + "++18787", false},
        {prefix + "-18787", false},
        {prefix + " 18787", false},
        {prefix + "84323", false},   // 18787 + 65536: does not fit 16 bits
        {prefix + "18787\xE2\x80\x8B", false},  // zero-width space is not whitespace
        {"control server on http://127.0.0.1:18787", false},
        {"Control server on http://localhost:18787", false},
    };
    // Streaming the line into the failure message shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(is_readiness_line(c.line, 18787), c.announces) << c.line;
    // Bounds: 65535 is accepted for port 65535.
    EXPECT_TRUE(is_readiness_line(prefix + "65535", 65535));
    // 65536 is refused even when the expected port is 0, so a parser that wrapped 65536 to 0 would
    // fail here.
    EXPECT_FALSE(is_readiness_line(prefix + "65536", 0));
    // A port of 0 is matched like any other port, not treated as "no port".
    EXPECT_TRUE(is_readiness_line(prefix + "0", 0));
}

// Each send queues one message, and the close is reported only after both queued messages are
// drained. After that, closed stays the answer on every later wait, whatever its length.
TEST(ReadinessChannel, AnnouncementsComeBeforeTheEnd) {
    auto [sender, receiver] = make_readiness_channel();
    sender.send();
    sender.send();
    sender.close();
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::message);
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::message);
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::closed);
    EXPECT_EQ(receiver.wait_for(1s), ReadinessReceiver::Received::closed);
}

// The sender is moved into the thread and destroyed by the move into gone after 20 ms. Destroying
// it must close the channel as close() does, waking the 60 s wait well inside the 30 s bound.
TEST(ReadinessChannel, DroppingTheSenderWakesTheWaiter) {
    auto [sender, receiver] = make_readiness_channel();
    // Before anything is sent or closed, a zero-length wait reports nothing instead of blocking.
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::nothing);
    std::thread reader([held = std::move(sender)]() mutable {
        std::this_thread::sleep_for(20ms);
        auto gone = std::move(held);
    });
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.wait_for(60s), ReadinessReceiver::Received::closed);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);
    reader.join();
}

// The channel is built by hand so the shared state's message count can be inspected. After the
// receiver is destroyed the state holds no message, neither the one sent while it lived nor one
// sent afterwards.
TEST(ReadinessChannel, AnnouncementNobodyWaitsForIsDropped) {
    auto state = std::make_shared<detail::ReadinessState>();
    ReadinessSender sender(state);
    {
        ReadinessReceiver receiver(state);
        sender.send();
    }
    EXPECT_EQ(state->messages, 0u) << "an announcement outlived the start that gave up";
    sender.send();
    EXPECT_EQ(state->messages, 0u) << "an announcement after the start gave up was kept";
}

// The wait runs on another thread against a ManualClock, and the 100 ms real-time waits show it
// does not end on wall time. At 14 s it is still waiting; one more second reaches the 15 s default
// and ends it as timed out. That the clock moved exactly 15 s shows the wait itself never advances
// the clock.
TEST(ReadinessWait, TheInjectedClockEndsTheWait) {
    platform::ManualClock clock;
    auto [sender, receiver] = make_readiness_channel();
    auto begun = clock.steady_now();
    auto waited = std::async(std::launch::async, [&, &r = receiver] { return wait_for_readiness(r, clock); });
    // Nothing happens while the clock stands still.
    EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout);
    clock.advance(14s);
    EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout);
    clock.advance(1s);
    ASSERT_EQ(waited.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waited.get(), Readiness::timed_out);
    EXPECT_EQ(clock.steady_now() - begun, 15s);
    // The sender stays open for the whole wait, so only the timeout can end it; an earlier close
    // would give output_ended instead.
    sender.close();
}

// The clock is never advanced here, so these returns come from the channel alone. A queued message
// gives announced, a close gives output_ended, and an explicit 0 s limit times out at once on an
// open, empty channel.
TEST(ReadinessWait, AnnouncementOrEndReturnsAtOnce) {
    platform::ManualClock clock;
    {
        auto [sender, receiver] = make_readiness_channel();
        sender.send();
        EXPECT_EQ(wait_for_readiness(receiver, clock), Readiness::announced);
    }
    {
        auto [sender, receiver] = make_readiness_channel();
        sender.close();
        EXPECT_EQ(wait_for_readiness(receiver, clock), Readiness::output_ended);
    }
    {
        auto [sender, receiver] = make_readiness_channel();
        EXPECT_EQ(wait_for_readiness(receiver, clock, 0s), Readiness::timed_out);
    }
}

// Bytes 6 and 8 of each half carry the version and variant bits. 0x06 becomes 0x46 (version nibble
// 4) and 0x08 becomes 0x88; in the second half 0x16 becomes 0x46 and 0x18 becomes 0x98, while
// every other byte passes through as lowercase hex with no dashes.
TEST(LocalToken, TwoVersion4UuidsAsLowerCaseHex) {
    testing::CountingRandom counting;
    // Bytes 0..15 and 16..31 with the version and variant bits set over them.
    EXPECT_EQ(new_local_token(counting),
              "000102030405460788090a0b0c0d0e0f"
              "101112131415461798191a1b1c1d1e1f");

    // The default overload draws real random bytes, so only the format is checked, together with
    // the two halves and two calls differing.
    auto token = new_local_token();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(util::is_uuid_v4(token.substr(0, 32)));
    EXPECT_TRUE(util::is_uuid_v4(token.substr(32)));
    EXPECT_NE(token.substr(0, 32), token.substr(32));
    EXPECT_NE(new_local_token(), token);
}

}  // namespace
}  // namespace orlavo::backend
