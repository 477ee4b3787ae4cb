/*
 * Stores, reads and deletes one secret per service and user pair through libsecret's blocking
 * calls. Each call copies the two names into owned strings and passes them as the "service" and
 * "user" attributes of one shared schema. It also passes the GCancellable held by an optional
 * CredentialCancel. A GError becomes its message text through take_message, which also frees it.
 */
#include "platform/credential_store.hpp"

#include <algorithm>

#include <libsecret/secret.h>

namespace orlavo::platform {

namespace {

// Items are found by their two attributes; the schema's name is not matched, so an item that another
// tool stored with the same attributes is the same credential.
const SecretSchema* credential_schema() {
    // The schema is built once and lives for the whole process; its attribute list ends with a
    // null name, and the fields after it are zero or null.
    static const SecretSchema schema = {
        "org.orlavo.desktop.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

GCancellable* cancellable_of(CredentialCancel* cancel) {
    // With no CredentialCancel the call gets a null cancellable and cannot be cancelled.
    return cancel != nullptr ? static_cast<GCancellable*>(cancel->native()) : nullptr;
}

// The error's text, and the error freed.
std::string take_message(GError* error) {
    // A null error, or one without a message, yields "unknown error".
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

// Each CredentialCancel owns one reference to its own GCancellable, which the destructor releases.
CredentialCancel::CredentialCancel() : cancellable_(g_cancellable_new()) {}
CredentialCancel::~CredentialCancel() { g_object_unref(static_cast<GCancellable*>(cancellable_)); }
void CredentialCancel::cancel() { g_cancellable_cancel(static_cast<GCancellable*>(cancellable_)); }

CredentialRead credential_read(const CredentialName& name, CredentialCancel* cancel) {
    // The string_views need not end in a NUL byte, so owned copies supply the C strings that
    // libsecret needs.
    const std::string service(name.service);
    const std::string user(name.user);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credential_schema(), cancellable_of(cancel), &error, "service",
                                                service.c_str(), "user", user.c_str(), nullptr);
    // The error is checked first; a secret returned alongside an error is freed and not used.
    if (error != nullptr) {
        if (secret != nullptr) secret_password_free(secret);
        return std::unexpected(take_message(error));
    }
    // A null secret without an error means no item matched, which is reported as an empty optional
    // rather than as a failure.
    if (secret == nullptr) return std::optional<std::string>();
    std::string text(secret);
    secret_password_free(secret);  // wipes the store's copy
    return std::optional<std::string>(std::move(text));
}

std::expected<void, std::string> credential_write(const CredentialName& name, std::string_view secret,
                                                  CredentialCancel* cancel) {
    const std::string service(name.service);
    const std::string user(name.user);
    // The item's visible label joins the two names with a space, for example service "sync" and
    // user "me" give "sync me".
    const std::string label = service + " " + user;
    std::string text(secret);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                   cancellable_of(cancel), &error, "service", service.c_str(), "user",
                                   user.c_str(), nullptr);
    // The local copy of the secret is zeroed before either return.
    std::fill(text.begin(), text.end(), '\0');
    // Fails when the store reports false or sets an error; take_message falls back to "unknown
    // error" when no error was set.
    if (!stored || error != nullptr) return std::unexpected(take_message(error));
    return {};
}

std::expected<void, std::string> credential_delete(const CredentialName& name, CredentialCancel* cancel) {
    const std::string service(name.service);
    const std::string user(name.user);
    GError* error = nullptr;
    (void)secret_password_clear_sync(credential_schema(), cancellable_of(cancel), &error, "service",
                                     service.c_str(), "user", user.c_str(), nullptr);
    // Only an error counts as failure; the call's boolean result is ignored, so deleting nothing
    // is success.
    if (error != nullptr) return std::unexpected(take_message(error));
    return {};
}

}  // namespace orlavo::platform
