// The credential store against a real Secret Service (a private bus and gnome-keyring-daemon): write, read,
// replace and delete one item, items told apart by both attributes, and a call cancelled before it starts.
#include <gtest/gtest.h>

#include "platform/credential_store.hpp"
#include "platform/support/secret_service.hpp"

namespace orlavo::platform {
namespace {

// Wraps an expected secret in a CredentialRead so each check compares a whole read result with
// EXPECT_EQ; std::nullopt stands for an item that is absent.
CredentialRead holds(std::optional<std::string> secret) { return CredentialRead(std::move(secret)); }

class CredentialStore : public ::testing::Test {
protected:
    // Every test first gets the private Secret Service started; the helper must return an empty
    // failure text, and ASSERT stops the test otherwise.
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "GLib's own threads are not instrumented for TSan";
#endif
        const std::string& failure = testing::start_private_secret_service();
        ASSERT_EQ(failure, "");
    }
};

TEST_F(CredentialStore, WritesReadsReplacesAndDeletesOneItem) {
    const CredentialName name{"Orlavo Test", "auth-session-key"};
    // Deleting first clears any item a previous run left behind, so the following read must find
    // nothing.
    ASSERT_TRUE(credential_delete(name));
    EXPECT_EQ(credential_read(name), holds(std::nullopt));

    ASSERT_TRUE(credential_write(name, "first secret"));
    EXPECT_EQ(credential_read(name), holds("first secret"));
    // A second write under the same name replaces the stored secret rather than adding another
    // item.
    ASSERT_TRUE(credential_write(name, "second secret"));
    EXPECT_EQ(credential_read(name), holds("second secret"));

    ASSERT_TRUE(credential_delete(name));
    EXPECT_EQ(credential_read(name), holds(std::nullopt));
    EXPECT_TRUE(credential_delete(name)) << "deleting what is not there is no failure";
}

TEST_F(CredentialStore, TellsItemsApartByServiceAndUser) {
    // The three names share either the service or the user, so a lookup that matched on only one
    // attribute would return the wrong secret.
    const CredentialName mine{"Orlavo", "auth-session-key"};
    const CredentialName staging{"Orlavo Staging", "auth-session-key"};
    const CredentialName other_user{"Orlavo", "someone-else"};
    ASSERT_TRUE(credential_write(mine, "a"));
    ASSERT_TRUE(credential_write(staging, "b"));
    ASSERT_TRUE(credential_write(other_user, "c"));
    EXPECT_EQ(credential_read(mine), holds("a"));
    EXPECT_EQ(credential_read(staging), holds("b"));
    ASSERT_TRUE(credential_delete(staging));
    EXPECT_EQ(credential_read(mine), holds("a"));
    EXPECT_EQ(credential_read(other_user), holds("c"));
    // Removes the two items still present; staging was already deleted above.
    for (const auto& name : {mine, other_user}) ASSERT_TRUE(credential_delete(name));
}

TEST_F(CredentialStore, ACancelledCallFailsWithoutTouchingTheItem) {
    const CredentialName name{"Orlavo Cancel", "auth-session-key"};
    ASSERT_TRUE(credential_write(name, "kept"));
    // The token is cancelled before any call uses it, so both calls must fail, and the later
    // uncancelled read still sees the first secret.
    CredentialCancel cancel;
    cancel.cancel();
    EXPECT_FALSE(credential_write(name, "replaced", &cancel));
    EXPECT_FALSE(credential_read(name, &cancel));
    EXPECT_EQ(credential_read(name), holds("kept"));
    ASSERT_TRUE(credential_delete(name));
}

}  // namespace
}  // namespace orlavo::platform
