// The session key in a real Secret Service (a private bus and gnome-keyring-daemon): the first write's key
// is saved as 44 characters of Base64 under the product's name, later launches load it, and a stored text of
// the wrong length or in a non-canonical form gives its own failure.
#include <gtest/gtest.h>

#include "auth/credential_key_store.hpp"
#include "auth/session_key.hpp"
#include "framework/async_runtime.hpp"
#include "platform/credential_store.hpp"
#include "platform/support/secret_service.hpp"
#include "util/base64.hpp"

namespace orlavo::auth {
namespace {

platform::CredentialRead holds(std::optional<std::string> secret) { return platform::CredentialRead(std::move(secret)); }

class CredentialKey : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "GLib's own threads are not instrumented for TSan";
#endif
        ASSERT_EQ(orlavo::testing::start_private_secret_service(), "");
        service_ = std::string("Orlavo ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(platform::credential_delete(entry()));
    }
    void TearDown() override {
        if (!service_.empty()) (void)platform::credential_delete(entry());
        if (runtime_) runtime_->shutdown(std::chrono::seconds(10));
    }

    platform::CredentialName entry() const { return {service_, "auth-session-key"}; }
    // A store as a launch builds it: the credential store called on the runtime's blocking pool.
    std::unique_ptr<Store> launch() {
        if (!runtime_) runtime_ = std::make_shared<framework::AsyncRuntime>();
        return std::make_unique<Store>("/nonexistent", service_, standard_key_store(service_, runtime_));
    }

    std::string service_;
    std::shared_ptr<framework::AsyncRuntime> runtime_;
};

TEST_F(CredentialKey, TheFirstWriteSavesTheKeyAs44Base64CharactersAndTheNextLaunchLoadsIt) {
    auto first = launch();
    EXPECT_EQ(session_key(*first, false), KeyResult(std::nullopt));
    auto made = session_key(*first, true);
    ASSERT_TRUE(made && *made) << (made ? "none" : made.error().tag);

    auto stored = platform::credential_read(entry());
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->size(), 44u);
    EXPECT_EQ(util::base64_decode(**stored), std::vector<std::uint8_t>((*made)->begin(), (*made)->end()));

    auto next = launch();
    EXPECT_EQ(session_key(*next, false), made);
}

TEST_F(CredentialKey, AStoredTextOfTheWrongLengthOrFormFailsWithItsStage) {
    const std::string canonical = util::base64_encode(std::vector<std::uint8_t>(32, 0x41));
    ASSERT_EQ(canonical.back(), '=');
    std::string stray_bits = canonical;
    stray_bits[42] = static_cast<char>(stray_bits[42] + 1);  // bits after the last byte are no longer zero
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {util::base64_encode(std::vector<std::uint8_t>(31, 0x41)), kTagInvalidKey},
        {canonical.substr(0, 43), kTagKeychainLoad},  // padding left out
        {stray_bits, kTagKeychainLoad},
        {canonical + "\n", kTagKeychainLoad},
    };
    for (const auto& [text, tag] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(platform::credential_write(entry(), text));
        auto store = launch();
        EXPECT_EQ(session_key(*store, false), KeyResult(std::unexpected(tag)));
        EXPECT_EQ(session_key(*store, true), KeyResult(std::unexpected(tag)));
        EXPECT_EQ(platform::credential_read(entry()), holds(text)) << "never replaced";
    }
}

}  // namespace
}  // namespace orlavo::auth
