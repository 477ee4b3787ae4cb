/*
 * Turns release notes text into a JSON object with an "es" and an "en" item list. Lines are read
 * one at a time with tags stripped. A '#' heading switches the section, a bullet of the form "-
 * [kind] title" opens an item in the current section, and indented lines after an item add to its
 * body. Text is measured and trimmed in UTF-8 code points using the Unicode White_Space set.
 * Titles and bodies are collapsed to single spaces and cut at fixed lengths, and a list with no
 * items takes the other list's items.
 */
#include "updates/release_notes.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "updates/lines.hpp"

namespace orlavo::updates {

namespace {

// One decoded code point and the bytes it took; malformed bytes count as one code point each.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};

// The lead byte decides the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
// four, anything else one. A sequence cut off by the end, or broken by a non-continuation byte,
// yields the lead byte alone. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
CodePoint decode_at(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size()) return {byte, 1};
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {byte, 1};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        auto point = decode_at(text, 0);
        if (!is_white_space(point.value)) break;
        text.remove_prefix(point.length);
    }
    return text;
}

// Works on whole code points, so a multi-byte space such as U+3000 at either end is removed in
// full.
std::string_view trim(std::string_view text) {
    text = trim_start(text);
    // Scan forward, remembering where the last non-space code point ended.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto point = decode_at(text, at);
        at += point.length;
        if (!is_white_space(point.value)) end = at;
    }
    return text.substr(0, end);
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The tag is trimmed and lower-cased in ASCII, then mapped from either word of a pair to that
// pair's second word; an unknown tag gives none.
std::optional<std::string_view> kind_of(std::string_view tag) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTags{{
        {"new", "nuevo"},
        {"nuevo", "nuevo"},
        {"improved", "mejora"},
        {"mejora", "mejora"},
        {"fixed", "arreglo"},
        {"arreglo", "arreglo"},
    }};
    auto lower = ascii_lower(trim(tag));
    for (const auto& [word, kind] : kTags) {
        if (word == lower) return kind;
    }
    return std::nullopt;
}

// Every "<" with a ">" after it goes together with everything up to that ">".
std::string strip_tags(std::string_view line) {
    // An unmatched '<' ends the stripping: "a<b>c<d" gives "ac<d".
    std::string out;
    while (!line.empty()) {
        auto open = line.find('<');
        if (open == std::string_view::npos) break;
        auto close = line.find('>', open + 1);
        if (close == std::string_view::npos) break;
        out.append(line.substr(0, open));
        line.remove_prefix(close + 1);
    }
    out.append(line);
    return out;
}

enum class Section { none, es, en };

}  // namespace

// Copies at most n code points, joining words with one space that counts toward n and dropping
// leading white space. Example: "  a   bc " with n = 3 gives "a b": 'a', the space and 'b' reach
// three.
std::string collapse_text(std::string_view text, std::size_t n) {
    std::string joined;
    std::size_t count = 0;
    bool in_word = false;
    bool pending_space = false;
    for (std::size_t at = 0; at < text.size() && count < n;) {
        auto point = decode_at(text, at);
        if (is_white_space(point.value)) {
            if (in_word) pending_space = true;
            in_word = false;
        } else {
            if (pending_space) {
                joined.push_back(' ');
                pending_space = false;
                // When the space itself reaches n, the loop stops, and the trailing space is
                // removed by the trim below.
                if (++count == n) break;
            }
            joined.append(text.substr(at, point.length));
            ++count;
            in_word = true;
        }
        at += point.length;
    }
    return std::string(trim(joined));
}

// Body lines are joined with single spaces and collapsed to kMaxNoteBody code points; the keys
// come out in the order body, kind, title.
nlohmann::json notes_to_json(const std::vector<ReleaseNote>& items) {
    auto array = nlohmann::json::array();
    for (const auto& item : items) {
        std::string joined;
        for (std::size_t i = 0; i < item.body_lines.size(); ++i) {
            if (i > 0) joined.push_back(' ');
            joined.append(item.body_lines[i]);
        }
        array.push_back({{"body", collapse_text(joined, kMaxNoteBody)},
                         {"kind", std::string(item.kind)},
                         {"title", item.title}});
    }
    return array;
}

// None for absent notes, or when neither section yields an item.
std::optional<nlohmann::json> parse_release_notes(const std::optional<std::string>& notes) {
    if (!notes) return std::nullopt;
    Section section = Section::none;
    std::vector<ReleaseNote> es;
    std::vector<ReleaseNote> en;
    ReleaseNote* open = nullptr;
    auto current = [&]() -> std::vector<ReleaseNote>* {
        if (section == Section::es) return &es;
        if (section == Section::en) return &en;
        return nullptr;
    };

    for (std::string_view raw : split_lines(*notes)) {
        std::string stripped = strip_tags(raw);
        // Only leading white space is trimmed; `stripped` stays untrimmed so the indentation test
        // below can compare lengths.
        std::string_view t = trim_start(stripped);
        if (t.empty()) continue;

        if (t.front() == '#') {
            auto heading = t;
            while (!heading.empty() && heading.front() == '#') heading.remove_prefix(1);
            auto word = ascii_lower(trim(heading));
            // A heading other than "es" or "en", after trimming and lower-casing, leaves no
            // current section, so its bullets are skipped.
            section = word == "es" ? Section::es : word == "en" ? Section::en : Section::none;
            open = nullptr;
            continue;
        }

        // A bullet is '*' or '-' followed by white space; "-x" or a lone "-" is ordinary text.
        if ((t.front() == '*' || t.front() == '-') && t.size() > 1 && is_white_space(decode_at(t, 1).value)) {
            open = nullptr;
            auto rest = trim_start(t.substr(1));
            // Bullets without a "[kind]" tag, or with an unknown kind, an empty title, no current
            // section or a full list, are skipped, yet they still close the open item.
            if (!rest.starts_with('[')) continue;
            auto close = rest.find(']');
            if (close == std::string_view::npos) continue;
            auto kind = kind_of(rest.substr(1, close - 1));
            auto title = collapse_text(rest.substr(close + 1), kMaxNoteTitle);
            auto* list = current();
            if (!list || !kind || title.empty() || list->size() >= kMaxNoteItems) continue;
            list->push_back(ReleaseNote{std::move(title), *kind, {}});
            open = &list->back();
            continue;
        }

        // A line joins the open item's body only when indented, and the whole untrimmed line is
        // kept for collapse_text to tidy. An unindented line closes the item.
        if (open && stripped.size() != t.size()) {
            open->body_lines.push_back(stripped);
        } else {
            open = nullptr;
        }
    }

    if (es.empty() && en.empty()) return std::nullopt;
    // Either list falls back to the other's items when empty, so both keys are present whenever a
    // result is returned.
    auto es_json = notes_to_json(es.empty() ? en : es);
    auto en_json = notes_to_json(en.empty() ? es : en);
    return nlohmann::json{{"en", std::move(en_json)}, {"es", std::move(es_json)}};
}

}  // namespace orlavo::updates
