#include "auth/commands.hpp"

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

std::string text(const CommandContext& context, const Texts& texts) {
    return std::string(main::ui_is_english(context.shell) ? texts.english : texts.spanish);
}

// The key for a read or a write, or the user text of its failure.
std::expected<SessionKey, std::string> key_for(const CommandContext& context, bool create) {
    auto key = session_key(*context.store, create);
    if (!key) return std::unexpected(storage_unavailable(context, key.error()));
    if (!*key) return std::unexpected(storage_unavailable(context, kTagKeychainLoad));
    return **key;
}

// The guard first, then whether there is a store to act on.
std::expected<void, std::string> admit(const CommandContext& context) {
    if (auto admitted = context.check_origin(main::OriginScope::main_window); !admitted) return admitted;
    if (context.store == nullptr) return std::unexpected(std::string("the session store is not registered"));
    return {};
}

struct WipedKey {
    SessionKey key;
    ~WipedKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

}  // namespace

void track_store_failure(telemetry::Telemetry* telemetry, std::string_view stage) {
    if (telemetry == nullptr) return;
    telemetry::capture_error(*telemetry, "session_store_failed", {{"area", "auth"}, {"stage", std::string(stage)}});
}

std::string storage_unavailable(const CommandContext& context, std::optional<std::string_view> tag) {
    if (tag) track_store_failure(context.telemetry, *tag);
    return text(context, kStorageUnavailable);
}

CommandResult auth_read(const CommandContext& context) {
    // 1.
    if (auto admitted = admit(context); !admitted) return std::unexpected(std::move(admitted.error()));
    // 2. No file: no session, and the key holder is not asked.
    auto sealed = platform::read_file(context.store->session_file());
    if (!sealed) {
        if (platform::is_missing(sealed.error())) return nullptr;
        return std::unexpected(storage_unavailable(context, std::nullopt));
    }
    // 3.
    auto key = key_for(context, false);
    if (!key) return std::unexpected(std::move(key.error()));
    WipedKey held{*key};
    // 4.
    auto session = open_session(held.key, *sealed);
    if (!session) return std::unexpected(storage_unavailable(context, kTagDecrypt));
    // 5.
    nlohmann::json answer = std::move(*session);
    return answer;
}

CommandResult auth_write(const CommandContext& context, const std::optional<nlohmann::json>& value) {
    // 1.
    if (auto admitted = admit(context); !admitted) return std::unexpected(std::move(admitted.error()));
    // 2. The page hands over its text as it is: the size counts its UTF-8 bytes.
    if (!value || !value->is_string() || value->get_ref<const std::string&>().size() > kMaxSessionBytes) {
        return std::unexpected(text(context, kInvalidSession));
    }
    const std::string& session = value->get_ref<const std::string&>();
    // 3. A load error that start-up remembered does not stop a write: the holder is asked again.
    auto key = key_for(context, true);
    if (!key) return std::unexpected(std::move(key.error()));
    WipedKey held{*key};
    // 4. A fresh nonce for every write.
    Nonce nonce{};
    platform::system_random().fill(std::as_writable_bytes(std::span(nonce)));
    auto sealed = seal_session(held.key, nonce, session);
    if (!sealed) return std::unexpected(storage_unavailable(context, kTagWrite));
    // 5. The atomic writer replaces the file whole and runs overlapping writers of it one after the other.
    if (!platform::create_private_folder(context.store->dir) ||
        !main::write_file_atomically(context.store->session_file(), *sealed)) {
        return std::unexpected(storage_unavailable(context, kTagWrite));
    }
    return nullptr;
}

CommandResult auth_clear(const CommandContext& context) {
    // 1.
    if (auto admitted = admit(context); !admitted) return std::unexpected(std::move(admitted.error()));
    // 2-3. The key and its credential stay.
    if (!platform::remove_file_if_exists(context.store->session_file())) {
        track_store_failure(context.telemetry, kTagClear);
        return std::unexpected(text(context, kClearFailed));
    }
    return nullptr;
}

}  // namespace orlavo::auth
