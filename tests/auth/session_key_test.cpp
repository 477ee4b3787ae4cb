// The session key's rules: when the holder is asked, what is cached, what a remembered start-up error does,
// and the bounds on a holder that stalls and on the key lock.
#include <gtest/gtest.h>

#include <thread>

#include "auth/bounded_key_store.hpp"
#include "auth/session_key.hpp"
#include "auth/support/memory_key_store.hpp"
#include "framework/async_runtime.hpp"

namespace orlavo::auth {
namespace {

using orlavo::auth::testing::MemoryKeyStore;

// The store talks to the in-memory holder directly, with no runtime or time bound; the holder is
// shared so a test can set its contents and errors and read its call counters.
struct KeyWorld {
    std::shared_ptr<MemoryKeyStore> holder = std::make_shared<MemoryKeyStore>();
    Store store{"/nonexistent", "Orlavo", holder};
};

std::vector<std::uint8_t> bytes(std::size_t size, std::uint8_t value) { return std::vector<std::uint8_t>(size, value); }

TEST(SessionKey, LoadsAStoredKeyOnceAndServesItFromTheCache) {
    KeyWorld world;
    world.holder->stored = bytes(32, 7);
    // All three calls get the same key with only one load, because the first successful load is
    // cached and later reads and writes both use the cache.
    for (bool create : {false, true, false}) {
        auto key = session_key(world.store, create);
        ASSERT_TRUE(key && *key);
        EXPECT_EQ(std::vector<std::uint8_t>((*key)->begin(), (*key)->end()), bytes(32, 7));
    }
    EXPECT_EQ(world.holder->loads.load(), 1);
    // A key removed from the holder while the process runs stays usable.
    world.holder->stored.reset();
    EXPECT_TRUE(session_key(world.store, false).value());
    EXPECT_EQ(world.holder->loads.load(), 1);
}

TEST(SessionKey, WithoutAStoredKeyReadingFindsNoneAndWritingMakesAndSavesOne) {
    KeyWorld world;
    EXPECT_EQ(session_key(world.store, false), KeyResult(std::nullopt));
    EXPECT_EQ(session_key(world.store, false), KeyResult(std::nullopt));
    // Finding no key leaves nothing cached, so each of the two reads asked the holder.
    EXPECT_EQ(world.holder->loads.load(), 2) << "none is not cached";
    EXPECT_EQ(world.holder->saves.load(), 0);

    auto made = session_key(world.store, true);
    ASSERT_TRUE(made && *made);
    ASSERT_TRUE(world.holder->stored);
    EXPECT_EQ(*world.holder->stored, std::vector<std::uint8_t>((*made)->begin(), (*made)->end()));
    EXPECT_NE(*world.holder->stored, bytes(32, 0));
    EXPECT_EQ(session_key(world.store, false), made);
    // Three loads: the two reads, then the write's own load, which found none before it made and
    // saved a key; the read after the write came from the cache.
    EXPECT_EQ(world.holder->loads.load(), 3);
    EXPECT_EQ(world.holder->saves.load(), 1);
}

struct FailureCase {
    const char* name;
    std::optional<std::vector<std::uint8_t>> stored;
    std::optional<std::string> load_error;
    std::optional<std::string> save_error;
    std::string_view read_tag;   // with create false; empty: no key and no error
    std::string_view write_tag;  // with create true
};

class SessionKeyFailures : public ::testing::TestWithParam<FailureCase> {};

// For each case, a read and then a write give the listed tags, the store caches nothing, and the
// holder keeps exactly what it held before.
TEST_P(SessionKeyFailures, GiveTheirTagAndCacheNothing) {
    const FailureCase& failure = GetParam();
    KeyWorld world;
    world.holder->stored = failure.stored;
    world.holder->load_error = failure.load_error;
    world.holder->save_error = failure.save_error;
    auto read = session_key(world.store, false);
    if (failure.read_tag.empty()) {
        EXPECT_EQ(read, KeyResult(std::nullopt));
    } else {
        EXPECT_EQ(read, KeyResult(std::unexpected(failure.read_tag)));
    }
    EXPECT_EQ(session_key(world.store, true), KeyResult(std::unexpected(failure.write_tag)));
    EXPECT_FALSE(world.store.cached);
    EXPECT_EQ(world.holder->stored, failure.stored) << "a failing key is never replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Holder, SessionKeyFailures,
    ::testing::Values(FailureCase{"LoadFails", std::nullopt, "no bus", std::nullopt, "keychain_load", "keychain_load"},
                      FailureCase{"SaveFails", std::nullopt, std::nullopt, "locked", "", "keychain_save"},
                      FailureCase{"ThirtyOneBytes", bytes(31, 1), std::nullopt, std::nullopt, "invalid_key",
                                  "invalid_key"},
                      FailureCase{"ThirtyThreeBytes", bytes(33, 1), std::nullopt, std::nullopt, "invalid_key",
                                  "invalid_key"},
                      FailureCase{"Empty", bytes(0, 1), std::nullopt, std::nullopt, "invalid_key", "invalid_key"}),
    [](const auto& test) { return std::string(test.param.name); });

// A load error already set on the store answers reads without touching the holder (zero loads),
// while a write still loads the holder's 32-byte key (one load).
TEST(SessionKey, ARememberedStartupErrorStopsReadsButNotWrites) {
    KeyWorld world;
    world.store.load_error = kTagKeychainLoad;
    world.holder->stored = bytes(32, 9);
    EXPECT_EQ(session_key(world.store, false), KeyResult(std::unexpected(kTagKeychainLoad)));
    EXPECT_EQ(world.holder->loads.load(), 0);
    EXPECT_TRUE(session_key(world.store, true).value());
    EXPECT_EQ(world.holder->loads.load(), 1);
    // Once a write has cached the key, reads use it; the remembered error stays.
    EXPECT_TRUE(session_key(world.store, false).value());
    EXPECT_EQ(world.store.load_error, std::optional<std::string_view>(kTagKeychainLoad));
}

// A command's request that waited its turn past its bound no longer asks the holder: only the cached key, or a
// read's remembered error, still answers it.
TEST(SessionKey, ARequestPastItsBoundIsAnsweredOnlyFromWhatIsKnown) {
    KeyWorld world;
    world.holder->stored = bytes(32, 4);
    const auto past = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
    const KeyResult unanswered = std::unexpected(KeyFailure(kTagKeychainLoad, true));
    // With the deadline already past and nothing cached, neither a read nor a write asks the
    // holder, even though it holds a key; both return the failure that these tests call
    // unanswered.
    EXPECT_EQ(session_key_by(world.store, false, past, {}), unanswered);
    EXPECT_EQ(session_key_by(world.store, true, past, {}), unanswered);
    EXPECT_EQ(world.holder->loads.load(), 0);

    // Once the store has a remembered error, a read past its deadline returns that error instead
    // of the unanswered failure.
    world.store.load_error = kTagInvalidKey;
    EXPECT_EQ(session_key_by(world.store, false, past, {}), KeyResult(std::unexpected(kTagInvalidKey)));
    // A write with no deadline loads and caches the key, so a read past its deadline then matches
    // an ordinary read, and the loads stay at one.
    ASSERT_TRUE(session_key(world.store, true).value());
    EXPECT_EQ(session_key_by(world.store, false, past, {}), session_key(world.store, false));
    EXPECT_EQ(world.holder->loads.load(), 1);
}

TEST(SessionKey, AStalledHolderIsGivenUpAfterItsTimeOutAndCancelled) {
    auto runtime = std::make_shared<framework::AsyncRuntime>();
    auto holder = std::make_shared<MemoryKeyStore>();
    // The shut holder blocks each call until it is opened, so only the 50 ms bound ends the calls
    // below.
    holder->shut();
    Store store("/nonexistent", "Orlavo",
                std::make_shared<BoundedKeyStore>(holder, runtime, std::chrono::milliseconds(50)));
    // No answer is no failure of the store.
    const KeyResult unanswered = std::unexpected(KeyFailure(kTagKeychainLoad, true));
    EXPECT_EQ(session_key(store, false), unanswered);
    EXPECT_EQ(session_key(store, true), unanswered);
    // The write was given up at its load, so nothing was saved.
    EXPECT_EQ(holder->saves.load(), 0);
    // The given-up calls were cancelled, so the pool drains at once.
    EXPECT_EQ(runtime->shutdown(std::chrono::seconds(10)), 0u);
    // Both given-up calls reached the holder's load before they were cancelled.
    EXPECT_EQ(holder->loads.load(), 2);
}

TEST(SessionKey, BoundedHolderPassesAnswersThroughAndFailsOnceTheRuntimeIsGone) {
    auto runtime = std::make_shared<framework::AsyncRuntime>();
    auto holder = std::make_shared<MemoryKeyStore>();
    Store store("/nonexistent", "Orlavo", std::make_shared<BoundedKeyStore>(holder, runtime));
    auto made = session_key(store, true);
    ASSERT_TRUE(made && *made);
    EXPECT_EQ(holder->saves.load(), 1);

    // `later` is built while the runtime still exists; the runtime is then shut down and released
    // before `later` is used.
    Store later("/nonexistent", "Orlavo", std::make_shared<BoundedKeyStore>(holder, runtime));
    runtime->shutdown(std::chrono::seconds(10));
    runtime.reset();
    EXPECT_EQ(session_key(later, false), KeyResult(std::unexpected(KeyFailure(kTagKeychainLoad, true))));
    EXPECT_EQ(holder->loads.load(), 1) << "never called in line";
}

TEST(SessionKey, ACallerThatCannotTakeTheKeyLockInTimeFails) {
    KeyWorld world;
    // The store waits only 20 ms for the key lock, and the shut holder keeps the thread's write
    // holding that lock.
    world.store.key_lock_wait = std::chrono::milliseconds(20);
    world.holder->shut();
    std::thread holding([&] { (void)session_key(world.store, true); });
    // Waits until the thread's call is blocked inside the holder, so the key lock is surely taken
    // before the next call.
    ASSERT_TRUE(world.holder->wait_until_waiting(1));
    EXPECT_EQ(session_key(world.store, false), KeyResult(std::unexpected(KeyFailure(kTagKeychainLoad, true))));
    world.holder->open();
    holding.join();
    EXPECT_EQ(world.holder->loads.load(), 1) << "the late caller never reached the holder";
    // After the holder opens, the thread's write finishes and caches the key, so this read
    // succeeds from the cache.
    EXPECT_TRUE(session_key(world.store, false).value());
}

}  // namespace
}  // namespace orlavo::auth
