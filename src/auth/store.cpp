/*
 * Builds the session store's state, putting a credential-store holder called in line where no
 * holder is given, and wipes the cached key when the store ends. Also builds the application's
 * standard holder: the credential store wrapped in a bounded store on the runtime.
 */
#include "auth/store.hpp"

#include <openssl/crypto.h>

#include "auth/bounded_key_store.hpp"
#include "auth/credential_key_store.hpp"

namespace orlavo::auth {

Store::Store(std::filesystem::path data_dir, std::string key_service, std::shared_ptr<KeyStore> holder)
    : dir(std::move(data_dir)), service(std::move(key_service)), key_store(std::move(holder)) {
    if (!key_store) key_store = std::make_shared<CredentialKeyStore>(service);
}

// OPENSSL_cleanse overwrites the key bytes in a way the compiler may not drop, so the key does not
// outlive the store in freed memory.
Store::~Store() { OPENSSL_cleanse(key.data(), key.size()); }

std::shared_ptr<KeyStore> standard_key_store(const std::string& service,
                                             std::weak_ptr<framework::AsyncRuntime> runtime) {
    return std::make_shared<BoundedKeyStore>(std::make_shared<CredentialKeyStore>(service), std::move(runtime));
}

}  // namespace orlavo::auth
