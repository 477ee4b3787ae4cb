// The minisign public key, as the build configuration or a key file gives it.

#include "fuzz_check.hpp"
#include "updates/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto key = orlavo::updates::parse_public_key(orlavo::fuzz::bytes_text(data, size));
    if (key) {
        ORLAVO_FUZZ_REQUIRE(orlavo::updates::key_id_text(key->key_id).size() == 16);
    } else {
        ORLAVO_FUZZ_REQUIRE(!key.error().empty());
    }
    return 0;
}
