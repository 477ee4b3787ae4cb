// The session commands through the dispatcher: the argument table, the file's layout, damaged files, a key
// holder that is unavailable from start-up on or that keeps its callers waiting, clearing, overlapping
// writers and readers, and that no session text, key or nonce reaches standard error or telemetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "auth/sealed_session.hpp"
#include "auth/session_key.hpp"
#include "auth/support/session_world.hpp"
#include "backend/session_key_preload.hpp"
#include "platform/files.hpp"
#include "util/base64.hpp"
#include "util/uuid.hpp"

namespace orlavo::auth {
namespace {

using framework::Json;
using framework::Result;
using orlavo::auth::testing::SessionWorld;

// The answer of a successful write or clear, and of a read with no saved session.
const Result<Json> kNull = Json(nullptr);
// Builds the failed answer that a refused or failed command gives.
Result<Json> failed(const std::string& text) { return std::unexpected(text); }
// The message shared by every read or write failure of the key or the file.
const std::string kUnavailable = "Secure storage is unavailable.";

std::string read_bytes(const std::filesystem::path& path) { return platform::read_file(path).value_or("<none>"); }
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncating, so a shorter damaged copy fully replaces the old file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A session saved under a key that the holder keeps, as an earlier launch leaves them.
void save_earlier_session(SessionWorld& session, const std::string& text) {
    // A fixed key goes into the holder, and the file is sealed with it under a default Nonce{}.
    SessionKey key{};
    key.fill(0x5a);
    session.holder->stored = std::vector<std::uint8_t>(key.begin(), key.end());
    std::filesystem::create_directories(session.store->dir);
    write_bytes(session.session_file(), seal_session(key, Nonce{}, text).value());
}

// One refused argument: a label for the trace and the value sent.
struct BadArgument {
    const char* name;
    std::optional<Json> value;  // none: no "value" member at all
};

TEST(AuthWrite, RefusesEveryValueButAStringOfAtMost65536BytesAndTouchesNothing) {
    SessionWorld session;
    const std::vector<BadArgument> bad = {
        {"65,537 bytes", Json(std::string(65'537, 'a'))},
        {"a number", Json(42)},
        {"an object", Json::object()},
        {"null", Json(nullptr)},
        {"absent", std::nullopt},
    };
    for (const auto& argument : bad) {
        SCOPED_TRACE(argument.name);
        // The absent case sends an empty object with no "value" member.
        auto body = argument.value ? Json{{"value", *argument.value}} : Json::object();
        EXPECT_EQ(session.call("auth_write", body), failed("Invalid session."));
    }
    // The same refusal comes back translated once the language is Spanish.
    session.world.set_language("es");
    EXPECT_EQ(session.write(42), failed("Sesión inválida."));
    // No refused write may create the data folder or touch the key holder.
    EXPECT_FALSE(std::filesystem::exists(session.data.path() / "data"));
    EXPECT_EQ(session.holder->loads.load() + session.holder->saves.load(), 0) << "no key was made";

    // 65,536 bytes of UTF-8 (here two-byte characters) are the most that is taken.
    std::string longest;
    while (longest.size() < 65'536) longest += "\xc3\xb1";
    ASSERT_EQ(session.write(longest), kNull);
    // 65,536 bytes of text plus the 28 bytes every sealed file adds.
    EXPECT_EQ(read_bytes(session.session_file()).size(), 65'564u);
    EXPECT_EQ(session.call("auth_read"), Result<Json>(Json(longest)));
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});
}

TEST(AuthWrite, SealsEachWriteUnderAFreshNonceInAFileOfTextPlus28Bytes) {
    SessionWorld session;
    EXPECT_EQ(session.call("auth_read"), kNull);
    EXPECT_EQ(session.holder->loads.load(), 0) << "no file: the key holder is not asked";

    ASSERT_EQ(session.write(""), kNull);
    // An empty session still makes a 28-byte file, which is the fixed overhead per file.
    EXPECT_EQ(read_bytes(session.session_file()).size(), 28u);
    EXPECT_EQ(session.call("auth_read"), Result<Json>(Json("")));

    const std::string text = "{\"refresh\":\"r-1\",\"user\":\"\xe2\x82\xac\"}";
    ASSERT_EQ(session.write(text), kNull);
    const std::string first = read_bytes(session.session_file());
    ASSERT_EQ(session.write(text), kNull);
    const std::string second = read_bytes(session.session_file());
    EXPECT_EQ(first.size(), text.size() + 28);
    // The first 12 bytes hold the nonce, and they differ between two writes of the same text.
    EXPECT_NE(first.substr(0, 12), second.substr(0, 12));
    EXPECT_NE(first, second);
    EXPECT_EQ(session.call("auth_read"), Result<Json>(Json(text)));
    EXPECT_EQ(session.holder->saves.load(), 1) << "one key for the process";
    // Readable and writable by the owner only.
    EXPECT_EQ(platform::file_info(session.session_file())->mode, 0600u);
}

TEST(AuthRead, ADamagedFileFailsAsDecryptAndStaysAsItWas) {
    SessionWorld session;
    ASSERT_EQ(session.write("a saved session"), kNull);
    const std::string sealed = read_bytes(session.session_file());
    auto flipped = [&](std::size_t at) {
        std::string bytes = sealed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x80);
        return bytes;
    };
    // 11 bytes cannot hold the 12-byte nonce, and 27 is one short of the smallest sealed file; the
    // flips hit the nonce, the first byte after it, and the last byte.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"11 bytes", sealed.substr(0, 11)},
        {"27 bytes", sealed.substr(0, 27)},
        {"a byte of the nonce", flipped(5)},
        {"a byte of the ciphertext", flipped(12)},
        {"a byte of the tag", flipped(sealed.size() - 1)},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        write_bytes(session.session_file(), bytes);
        EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
        // A failed read leaves the damaged file in place.
        EXPECT_EQ(read_bytes(session.session_file()), bytes);
    }
    // Each damaged copy is reported once, as "decrypt".
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>(damaged.size(), "decrypt"));

    // A folder in the file's place cannot be read: the store is unavailable, with no stage to record.
    std::filesystem::remove(session.session_file());
    std::filesystem::create_directory(session.session_file());
    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    EXPECT_EQ(session.failure_stages().size(), damaged.size());
    // The read leaves the folder where it was.
    EXPECT_TRUE(std::filesystem::is_directory(session.session_file()));
}

// A 40-byte file of 'x' exists, so the read has to reach the key holder.
TEST(AuthRead, AHolderUnavailableAtStartUpFailsEveryReadAtOnceWhileWritesRetry) {
    SessionWorld session;
    std::filesystem::create_directories(session.store->dir);
    write_bytes(session.session_file(), std::string(40, 'x'));
    session.holder->load_error = "The name org.freedesktop.secrets was not provided";
    // The start-up preload asks the holder once and gets its error.
    backend::preload_session_key(session.world.app(), session_key);
    EXPECT_EQ(session.holder->loads.load(), 1);

    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    EXPECT_EQ(session.holder->loads.load(), 1) << "reads answer the remembered error";
    EXPECT_EQ(session.write("new"), failed(kUnavailable));
    // A write does not take the remembered error as final.
    EXPECT_EQ(session.holder->loads.load(), 2) << "a write asks the holder again";

    // The holder is back, with no key: the write makes one and replaces the old file.
    session.holder->load_error.reset();
    ASSERT_EQ(session.write("new"), kNull);
    EXPECT_EQ(session.call("auth_read"), Result<Json>(Json("new")));
    // The successful write adds no failure stage.
    EXPECT_EQ(session.failure_stages(), (std::vector<std::string>{"keychain_load", "keychain_load", "keychain_load"}));
}

// A bound of ours that ran out (the keyring's unlock prompt still open) says nothing about the store: only a
// failure of the store is remembered for the launch.
TEST(AuthRead, OnlyAFailureOfTheHolderAtStartUpIsRememberedNotOneThatDidNotAnswerInTime) {
    // One start-up outcome, with the read answer and the load count expected after the holder is
    // back.
    struct Case {
        const char* name;
        bool answers;  // false: the holder keeps its caller waiting past the time-out
        Result<Json> read;
        int loads_after_read;
    };
    const std::vector<Case> cases = {
        {"does not answer in time", false, Json("saved"), 2},
        {"fails", true, failed(kUnavailable), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world with a 100 ms bound on the holder's answer.
        SessionWorld session(std::chrono::milliseconds(100));
        save_earlier_session(session, "saved");
        if (c.answers) {
            session.holder->load_error = "The name org.freedesktop.secrets was not provided";
        } else {
            // A shut holder keeps its caller waiting until it is opened.
            session.holder->shut();
        }
        backend::preload_session_key(session.world.app(), session_key);
        EXPECT_EQ(session.holder->loads.load(), 1);
        {
            // Takes the store's own mutex to read the remembered error.
            std::lock_guard lock(session.store->load_error_mutex);
            EXPECT_EQ(session.store->load_error.has_value(), c.answers);
        }
        // The holder works again, so the read shows whether the start-up outcome was kept: a kept
        // failure answers at once with no new load.
        session.holder->load_error.reset();
        session.holder->open();
        EXPECT_EQ(session.call("auth_read"), c.read);
        EXPECT_EQ(session.holder->loads.load(), c.loads_after_read);
    }
}

TEST(AuthRead, AFileWithoutAStoredKeyFailsAsKeychainLoad) {
    SessionWorld session;
    std::filesystem::create_directories(session.store->dir);
    write_bytes(session.session_file(), std::string(40, 'x'));
    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    // 31 bytes is refused as a key, the same as no stored key.
    session.holder->stored = std::vector<std::uint8_t>(31, 1);
    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    EXPECT_EQ(session.write("x"), failed(kUnavailable));
    // Reads with a missing or unusable key report "invalid_key", and the write reports
    // "keychain_load".
    EXPECT_EQ(session.failure_stages(), (std::vector<std::string>{"invalid_key", "invalid_key", "keychain_load"}));
}

TEST(AuthClear, RemovesTheFileKeepsTheKeyAndReportsWhatCannotBeRemoved) {
    SessionWorld session;
    // Clearing with no file succeeds, twice in a row.
    EXPECT_EQ(session.call("auth_clear"), kNull);
    EXPECT_EQ(session.call("auth_clear"), kNull);
    ASSERT_EQ(session.write("s"), kNull);
    EXPECT_EQ(session.call("auth_clear"), kNull);
    EXPECT_FALSE(std::filesystem::exists(session.session_file()));
    EXPECT_EQ(session.call("auth_read"), kNull);
    ASSERT_EQ(session.write("t"), kNull);
    // Still one key after clear and rewrite.
    EXPECT_EQ(session.holder->saves.load(), 1) << "the key outlives a clear";

    std::filesystem::remove(session.session_file());
    // A folder with content in the file's place cannot be removed, so clear fails with a localized
    // message.
    std::filesystem::create_directories(session.session_file() / "inside");
    EXPECT_EQ(session.call("auth_clear"), failed("Could not remove the saved session from this device."));
    session.world.set_language("es");
    EXPECT_EQ(session.call("auth_clear"), failed("No se pudo borrar la sesión guardada en este equipo."));
    EXPECT_EQ(session.failure_stages(), (std::vector<std::string>{"clear", "clear"}));
}

TEST(SessionCommands, AnswerOnlyTheMainWindow) {
    SessionWorld session;
    // The overlay window opens on the overlay page, so calls come from that page's origin.
    session.world.open_window("overlay", orlavo::testing::kOverlayPage);
    for (const char* command : {"auth_read", "auth_write", "auth_clear"}) {
        // Every session command refuses a call from the overlay.
        EXPECT_EQ(session.call(command, Json{{"value", "s"}}, "overlay"), failed("Unauthorized origin.")) << command;
    }
    // The refusal comes before any folder or key work.
    EXPECT_FALSE(std::filesystem::exists(session.store->dir));
    EXPECT_EQ(session.holder->loads.load(), 0);
}

TEST(SessionCommands, OverlappingWritersAndReadersSeeOnlyWholeSessions) {
    SessionWorld session;
    ASSERT_EQ(session.write("start"), kNull);
    std::set<std::string> written{"start"};
    // The only texts a read may return: the first one and each writer's own.
    for (int writer = 0; writer < 4; ++writer) written.insert("session of writer " + std::to_string(writer));

    constexpr int kRounds = 15;
    std::vector<std::string> problems;
    std::mutex problems_mutex;
    auto note = [&](std::string problem) {
        std::lock_guard lock(problems_mutex);
        problems.push_back(std::move(problem));
    };
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 4; ++writer) {
        // Four writers and four readers run at once for 15 rounds each.
        threads.emplace_back([&, writer] {
            const std::string text = "session of writer " + std::to_string(writer);
            for (int round = 0; round < kRounds; ++round) {
                auto answer = session.write(text);
                if (answer != kNull) note("write: " + (answer ? answer->dump() : answer.error()));
            }
        });
    }
    for (int reader = 0; reader < 4; ++reader) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto answer = session.call("auth_read");
                // A failure, a non-string or a text that mixes writes all count as problems.
                if (!answer || !answer->is_string() || !written.contains(answer->get<std::string>())) {
                    note("read: " + (answer ? answer->dump() : answer.error()));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(problems, std::vector<std::string>{});
    auto last = session.call("auth_read");
    ASSERT_TRUE(last && last->is_string());
    EXPECT_TRUE(written.contains(last->get<std::string>()));
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});
    // No leftover file with ".tmp" after its name.
    EXPECT_FALSE(std::filesystem::exists(session.session_file().string() + ".tmp"));
}

// Whether a command's answer has come, without waiting for it.
bool answered(const framework::headless::PendingInvoke& pending) {
    // A zero timeout only polls for the answer.
    return pending.wait(std::chrono::milliseconds(0)).has_value();
}

// A keyring that keeps its callers waiting (its unlock prompt open) holds up the reads that need the key, never
// the runtime's two workers: an unrelated command still runs at once. A page's burst of reads at start waits
// whole for the key, none of it refused or recorded meanwhile, and once the holder answers every waiting read
// gets the session from its one load.
TEST(SessionCommands, AStartBurstOfReadsWaitsForASlowKeyHolderAndLeavesTheRuntimesWorkersFree) {
    SessionWorld session;
    save_earlier_session(session, "saved");
    session.holder->shut();
    std::vector<framework::headless::PendingInvoke> reads;
    // Forty reads from the main page, all needing the key that the shut holder keeps back.
    for (int read = 0; read < 40; ++read) reads.push_back(session.world.backend().invoke("main", "auth_read"));
    // Waits until one call is blocked inside the holder.
    ASSERT_TRUE(session.holder->wait_until_waiting(1));

    // Must come back within 10 s while the holder is still shut.
    auto unrelated = session.world.backend().invoke("main", "updates_check").wait(std::chrono::seconds(10));
    EXPECT_TRUE(unrelated.has_value()) << "an unrelated command waited behind the key holder";
    // The reads went to the workers before the unrelated command: they have reached the key's thread by now,
    // or do within the wait below, and none may have been answered.
    EXPECT_FALSE(reads.back().wait(std::chrono::milliseconds(200)).has_value());
    EXPECT_EQ(std::ranges::count_if(reads, answered), 0);
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});

    session.holder->open();
    // Once the holder opens, every waiting read gets the saved session from a single load.
    for (const auto& read : reads) EXPECT_EQ(read.wait(), std::optional<Result<Json>>(Json("saved")));
    EXPECT_EQ(session.holder->loads.load(), 1);
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});
}

// Only a flood beyond the waiting room is refused, at once and without a report: the holder has not failed.
TEST(SessionCommands, AReadBeyondTheWaitingRoomIsRefusedAtOnceWithoutBlamingTheKeyHolder) {
    SessionWorld session;
    save_earlier_session(session, "saved");
    session.holder->shut();
    // The first read blocks inside the holder, and the rest queue behind it.
    std::vector<framework::headless::PendingInvoke> reads{session.world.backend().invoke("main", "auth_read")};
    ASSERT_TRUE(session.holder->wait_until_waiting(1));
    // Runs kCapacity + 1 times, one more read than the waiting room holds.
    for (std::size_t read = 0; read <= KeyLane::kCapacity; ++read) {
        reads.push_back(session.world.backend().invoke("main", "auth_read"));
    }

    // The first answer is the refusal: it comes only once the waiting room is full, and no read follows it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 2 ms for up to 30 s for the first answered read.
    auto refused = reads.end();
    while (refused == reads.end() && std::chrono::steady_clock::now() < deadline) {
        refused = std::ranges::find_if(reads, answered);
        if (refused == reads.end()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(refused, reads.end()) << "no read was refused";
    // The answered read is the refusal, with the usual unavailable message.
    EXPECT_EQ(refused->wait(), std::optional<Result<Json>>(failed(kUnavailable)));
    reads.erase(refused);
    EXPECT_EQ(std::ranges::count_if(reads, answered), 0);
    EXPECT_EQ(session.holder->loads.load(), 1);
    // A full waiting room does not count as a failure of the holder.
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});

    session.holder->open();
    for (const auto& read : reads) EXPECT_EQ(read.wait(), std::optional<Result<Json>>(Json("saved")));
    EXPECT_EQ(session.failure_stages(), std::vector<std::string>{});
}

// Hex of raw bytes, used to search for a secret in hex form and to print it in failure messages.
std::string secret_hex(std::string_view bytes) {
    return util::format_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Goes through a success, a damaged file, an oversized write, a failed clear and a failed write,
// all while standard error is captured.
TEST(SessionCommands, NoSessionKeyOrNonceReachesStandardErrorOrTelemetry) {
    SessionWorld session;
    const std::string text = "secret-session-7f3a9c";
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(session.write(text), kNull);
    const std::string sealed = read_bytes(session.session_file());
    EXPECT_EQ(session.call("auth_read"), Result<Json>(Json(text)));
    std::string damaged = sealed;
    // Flips the lowest bit of the last byte so that decryption fails.
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    write_bytes(session.session_file(), damaged);
    EXPECT_EQ(session.call("auth_read"), failed(kUnavailable));
    EXPECT_EQ(session.write(std::string(65'537, 'a')), failed("Invalid session."));
    std::filesystem::remove(session.session_file());
    std::filesystem::create_directories(session.session_file() / "inside");
    EXPECT_EQ(session.call("auth_clear"), failed("Could not remove the saved session from this device."));
    EXPECT_EQ(session.write(text), failed(kUnavailable));
    const std::string standard_error = ::testing::internal::GetCapturedStderr();
    const std::string sent = session.everything_sent();
    // Only these three stages were reported for the whole run.
    EXPECT_EQ(session.failure_stages(), (std::vector<std::string>{"clear", "decrypt", "write"}));

    ASSERT_TRUE(session.holder->stored);
    const auto& key = *session.holder->stored;
    const std::string key_bytes(key.begin(), key.end());
    // The nonce is the first 12 bytes of the file that was read back.
    const std::string nonce = sealed.substr(0, 12);
    // Checks the text, the key and the nonce, as raw bytes, hex and base64, against both outputs.
    for (const std::string& secret : {text, util::base64_encode(key), secret_hex(key_bytes), key_bytes,
                                      util::base64_encode(std::string_view(nonce)), secret_hex(nonce), nonce}) {
        // On failure, the secret is printed in hex, not raw.
        EXPECT_EQ(standard_error.find(secret), std::string::npos) << secret_hex(secret);
        EXPECT_EQ(sent.find(secret), std::string::npos) << secret_hex(secret);
    }
}

}  // namespace
}  // namespace orlavo::auth
