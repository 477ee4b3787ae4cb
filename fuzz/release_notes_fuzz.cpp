// The free-text release notes of an offered version, turned into the interface's two short lists: at most
// twelve items a language, each title non-empty and within its length.

#include "fuzz_check.hpp"
#include "updates/release_notes.hpp"
#include "util/utf8.hpp"

namespace {

std::size_t fuzz_code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The notes arrive as a JSON string of the manifest, so they are valid UTF-8.
    const std::string text(orlavo::fuzz::bytes_text(data, size));
    if (!orlavo::util::is_valid_utf8(text)) return 0;
    const auto notes = orlavo::updates::parse_release_notes(text);
    if (!notes) return 0;
    ORLAVO_FUZZ_REQUIRE(notes->is_object() && notes->contains("en") && notes->contains("es"));
    for (const char* language : {"en", "es"}) {
        const auto& items = (*notes)[language];
        ORLAVO_FUZZ_REQUIRE(items.is_array() && !items.empty());
        ORLAVO_FUZZ_REQUIRE(items.size() <= orlavo::updates::kMaxNoteItems);
        for (const auto& item : items) {
            const auto& title = item.at("title").get_ref<const std::string&>();
            ORLAVO_FUZZ_REQUIRE(!title.empty());
            ORLAVO_FUZZ_REQUIRE(fuzz_code_points(title) <= orlavo::updates::kMaxNoteTitle);
        }
    }
    // The answer goes to a page as JSON text: it must serialise, so no cut may split a character.
    (void)notes->dump();
    return 0;
}
