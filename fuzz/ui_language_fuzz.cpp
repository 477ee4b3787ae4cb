// The stored interface-language choice ("ui-language.json"): any text gives one of the three choices.

#include "fuzz_check.hpp"
#include "main/ui_language_choice.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string choice = orlavo::main::parse_ui_language(orlavo::fuzz::bytes_text(data, size));
    ORLAVO_FUZZ_REQUIRE(choice == "es" || choice == "en" || choice == "system");
    return 0;
}
