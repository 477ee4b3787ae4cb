// A minisign signature as the update feed delivers it: the ".minisig" text itself and its Base64 form. A
// signature that reads is checked against a fixed key and file, which it must not pass.

#include <array>

#include "fuzz_check.hpp"
#include "updates/minisign.hpp"

namespace {

void check_fuzz_signature(const orlavo::updates::MinisignSignature& signature) {
    orlavo::updates::MinisignPublicKey key;
    key.key_id = signature.key_id;  // past the key id check, into both signature checks
    key.key.fill(0x5A);
    constexpr std::array<std::uint8_t, 5> file{'o', 'r', 'l', 'a', 'v'};
    ORLAVO_FUZZ_REQUIRE(!orlavo::updates::verify(key, signature, file).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orlavo::fuzz::bytes_text(data, size);
    if (const auto signature = orlavo::updates::parse_signature_file(text)) check_fuzz_signature(*signature);
    if (const auto signature = orlavo::updates::parse_signature(text)) check_fuzz_signature(*signature);
    return 0;
}
