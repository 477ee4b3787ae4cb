#include "auth/commands.hpp"

#include <chrono>

#include <openssl/crypto.h>

#include "auth/sealed_session.hpp"
#include "auth/session_key.hpp"
#include "main/ui_language.hpp"
#include "main/write_file_atomically.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "telemetry/errors.hpp"

namespace orlavo::auth {

namespace {

struct Texts {
    std::string_view spanish;
    std::string_view english;
};

constexpr Texts kInvalidSession{"Sesión inválida.", "Invalid session."};
constexpr Texts kStorageUnavailable{"El llavero no está disponible.", "Secure storage is unavailable."};
constexpr Texts kClearFailed{"No se pudo borrar la sesión guardada en este equipo.",
                             "Could not remove the saved session from this device."};

std::string text(const SessionScope& scope, const Texts& texts) {
    return std::string(main::ui_is_english(*scope.shell) ? texts.english : texts.spanish);
}

// The guard first, then whether there is a store to act on.
std::expected<void, std::string> admit(const CommandContext& context) {
    if (auto admitted = context.check_origin(main::OriginScope::main_window); !admitted) return admitted;
    if (!context.scope.store) return std::unexpected(std::string("the session store is not registered"));
    return {};
}

struct WipedKey {
    SessionKey key;
    ~WipedKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

// The key for a read or a write, or the user text of its failure.
using KeyOrText = std::expected<SessionKey, std::string>;
using KeyUse = std::function<void(KeyOrText)>;

KeyOrText key_or_text(const SessionScope& scope, const KeyResult& key) {
    if (!key) return std::unexpected(storage_unavailable(scope, key.error().tag));
    if (!*key) return std::unexpected(storage_unavailable(scope, kTagKeychainLoad));
    return **key;
}

// Hands `use` the key: at once when no holder call is needed, else from the key lane, so that a holder that
// keeps its caller waiting holds no runtime worker. The request waits its turn there at most as long as a
// caller waits for the key lock. One that the lane cannot take (a flood has filled its queue, or the
// application is ending) fails at once, and is not recorded: the holder was never asked.
void with_key(const SessionScope& scope, bool create, const KeyUse& use) {
    Store& store = *scope.store;
    if (auto known = session_key_at_once(store, create)) {
        use(key_or_text(scope, *known));
        return;
    }
    const auto start_by = std::chrono::steady_clock::now() + store.key_lock_wait;
    const bool queued = store.key_lane.submit([scope, create, start_by, use](const framework::CancelToken& cancel) {
        auto key = session_key_by(*scope.store, create, start_by, cancel);
        if (cancel.is_cancelled()) return;  // the application is ending: no answer, nothing recorded
        use(key_or_text(scope, key));
    });
    if (!queued) use(std::unexpected(storage_unavailable(scope, std::nullopt)));
}

}  // namespace

void track_store_failure(telemetry::Telemetry* telemetry, std::string_view stage) {
    if (telemetry == nullptr) return;
    telemetry::capture_error(*telemetry, "session_store_failed", {{"area", "auth"}, {"stage", std::string(stage)}});
}

std::string storage_unavailable(const SessionScope& scope, std::optional<std::string_view> tag) {
    if (tag) track_store_failure(scope.telemetry.get(), *tag);
    return text(scope, kStorageUnavailable);
}

void auth_read(const CommandContext& context, Reply reply) {
    // 1.
    if (auto admitted = admit(context); !admitted) return reply(std::unexpected(std::move(admitted.error())));
    const SessionScope& scope = context.scope;
    // 2. No file: no session, and the key holder is not asked.
    auto sealed = platform::read_file(scope.store->session_file());
    if (!sealed) {
        if (platform::is_missing(sealed.error())) return reply(nullptr);
        return reply(std::unexpected(storage_unavailable(scope, std::nullopt)));
    }
    // 3.
    with_key(scope, false, [scope, sealed = std::move(*sealed), reply = std::move(reply)](KeyOrText key) {
        if (!key) return reply(std::unexpected(std::move(key.error())));
        WipedKey held{*key};
        OPENSSL_cleanse(key->data(), key->size());
        // 4.
        auto session = open_session(held.key, sealed);
        if (!session) return reply(std::unexpected(storage_unavailable(scope, kTagDecrypt)));
        // 5.
        nlohmann::json answer = std::move(*session);
        reply(std::move(answer));
    });
}

void auth_write(const CommandContext& context, const std::optional<nlohmann::json>& value, Reply reply) {
    // 1.
    if (auto admitted = admit(context); !admitted) return reply(std::unexpected(std::move(admitted.error())));
    const SessionScope& scope = context.scope;
    // 2. The page hands over its text as it is: the size counts its UTF-8 bytes.
    if (!value || !value->is_string() || value->get_ref<const std::string&>().size() > kMaxSessionBytes) {
        return reply(std::unexpected(text(scope, kInvalidSession)));
    }
    // 3. A load error that start-up remembered does not stop a write: the holder is asked again.
    with_key(scope, true, [scope, session = value->get<std::string>(), reply = std::move(reply)](KeyOrText key) {
        if (!key) return reply(std::unexpected(std::move(key.error())));
        WipedKey held{*key};
        OPENSSL_cleanse(key->data(), key->size());
        // 4. A fresh nonce for every write.
        Nonce nonce{};
        platform::system_random().fill(std::as_writable_bytes(std::span(nonce)));
        auto sealed = seal_session(held.key, nonce, session);
        if (!sealed) return reply(std::unexpected(storage_unavailable(scope, kTagWrite)));
        // 5. The atomic writer replaces the file whole and runs overlapping writers of it one after the other.
        if (!platform::create_private_folder(scope.store->dir) ||
            !main::write_file_atomically(scope.store->session_file(), *sealed)) {
            return reply(std::unexpected(storage_unavailable(scope, kTagWrite)));
        }
        reply(nullptr);
    });
}

CommandResult auth_clear(const CommandContext& context) {
    // 1.
    if (auto admitted = admit(context); !admitted) return std::unexpected(std::move(admitted.error()));
    // 2-3. The key and its credential stay.
    if (!platform::remove_file_if_exists(context.scope.store->session_file())) {
        track_store_failure(context.scope.telemetry.get(), kTagClear);
        return std::unexpected(text(context.scope, kClearFailed));
    }
    return nullptr;
}

}  // namespace orlavo::auth
