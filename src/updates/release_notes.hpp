#pragma once
// The release notes of an offered version, turned from the feed's free text into the two short lists of
// tagged items ("es" and "en") that the main interface shows. Pure: no state, no I/O, no failure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlavo::updates {

inline constexpr std::size_t kMaxNoteItems = 12;
inline constexpr std::size_t kMaxNoteTitle = 120;
inline constexpr std::size_t kMaxNoteBody = 240;

struct ReleaseNote {
    std::string title;                 // collapsed, at most 120 characters, never empty
    std::string_view kind;             // "nuevo", "mejora" or "arreglo"
    std::vector<std::string> body_lines;  // continuation lines as read, leading white space kept
};

// The words of `text` (split at runs of Unicode white space) joined by one space, cut to the first `n`
// characters (code points) and trimmed. `text` is UTF-8.
std::string collapse_text(std::string_view text, std::size_t n);

// One {"body", "kind", "title"} object per item.
nlohmann::json notes_to_json(const std::vector<ReleaseNote>& items);

// {"en": [...], "es": [...]}, a language without items carrying the other's; none when both are empty or
// there is no text.
std::optional<nlohmann::json> parse_release_notes(const std::optional<std::string>& notes);

}  // namespace orlavo::updates
