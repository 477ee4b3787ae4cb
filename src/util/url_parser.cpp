// The URL standard's basic URL parser (without state overrides), working on UTF-8 bytes: every
// byte of a non-ASCII character is treated like the character, which is always percent-encoded.
#include <vector>

#include "util/ascii.hpp"
#include "util/percent_encoding.hpp"
#include "util/url.hpp"
#include "util/url_host.hpp"
#include "util/utf8.hpp"

namespace orlavo::util {

namespace {

// States follow the basic URL parser. step() dispatches on the current state, and a handler can
// move pos_ back one byte so the next state sees the same byte again.
enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// c() returns this value past the end, so it cannot be told apart from a NUL byte inside the
// input. Checks that must tell them apart use at_end().
constexpr char end_of_input = '\0';

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_special_scheme(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    // The letter pair counts as a drive only if it ends the text or is followed by a path, query
    // or fragment delimiter. "c:/x" counts; "c:x" does not.
    return text.size() == 2 || std::string_view("/\\?#").find(text[2]) != std::string_view::npos;
}

bool is_single_dot_segment(std::string_view segment) {
    // Segments reach here already percent-encoded, so "%2e" in either case also counts as ".".
    return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
           equals_ignoring_ascii_case(segment, "%2e.") || equals_ignoring_ascii_case(segment, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere. Malformed
// UTF-8 becomes U+FFFD, as when the text was decoded.
std::string preprocess(std::string_view input) {
    // The comparison is unsigned, so the bytes of non-ASCII characters (0x80 and above) are kept.
    // The range 0x00 to 0x20 covers every C0 control and space.
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    // Replacement runs last, so every later state sees valid UTF-8 and percent-encodes each of its
    // multi-byte characters one byte at a time.
    if (!is_valid_utf8(cleaned)) cleaned = replace_invalid_utf8(cleaned);
    return cleaned;
}

std::vector<std::string> split_path(const Url& url) {
    std::vector<std::string> segments;
    if (url.opaque_path || url.path.empty()) return segments;
    // Starts after the leading "/" of a non-empty, non-opaque path: "/a/b" gives {"a","b"} and "/"
    // gives {""}.
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = url.path.find('/', start);
        if (slash == std::string::npos) {
            segments.push_back(url.path.substr(start));
            return segments;
        }
        segments.push_back(url.path.substr(start, slash - start));
        start = slash + 1;
    }
}

class Parser {
public:
    Parser(std::string_view input, const Url* base) : input_(preprocess(input)), base_(base) {}

    std::optional<Url> run() {
        // One step past the end so that every state sees the end of input once.
        for (pos_ = 0; pos_ <= static_cast<std::ptrdiff_t>(input_.size()); ++pos_) {
            if (!step()) return std::nullopt;
        }
        if (!url_.opaque_path) {
            url_.path.clear();
            for (const std::string& segment : segments_) url_.path += "/" + segment;
        }
        return std::move(url_);
    }

private:
    // pos_ is signed because scheme_state sets it to -1 to start the parse over.
    char c() const { return at_end() ? end_of_input : input_[static_cast<std::size_t>(pos_)]; }
    bool at_end() const { return pos_ >= static_cast<std::ptrdiff_t>(input_.size()); }
    std::string_view remaining() const {
        // The input after the current byte; empty at or past the end.
        const auto next = static_cast<std::size_t>(pos_ + 1);
        return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
    }
    std::string_view from_pointer() const {
        return at_end() ? std::string_view() : std::string_view(input_).substr(static_cast<std::size_t>(pos_));
    }
    bool special() const { return special_; }
    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        // special_ is updated together with the scheme, so special() always reflects the scheme
        // chosen so far, including one copied from the base.
        special_ = is_special_scheme(url_.scheme);
    }
    // A path, query or fragment delimiter, or the end: where an authority or host ends.
    bool ends_authority() const {
        return at_end() || c() == '/' || c() == '?' || c() == '#' || (special() && c() == '\\');
    }
    bool is_slash() const { return c() == '/' || c() == '\\'; }

    void shorten_path() {
        if (url_.scheme == "file" && segments_.size() == 1 && is_normalized_windows_drive_letter(segments_[0])) {
            return;
        }
        if (!segments_.empty()) segments_.pop_back();
    }

    // At "?" or "#": starts an empty query or fragment and moves to its state.
    bool enter_query_or_fragment() {
        // At the end nothing is entered, and false lets callers continue with their end-of-input
        // handling.
        if (at_end()) return false;
        if (c() == '?') {
            url_.query.emplace();
            state_ = State::query;
            return true;
        }
        if (c() == '#') {
            url_.fragment.emplace();
            state_ = State::fragment;
            return true;
        }
        return false;
    }

    // Only reached through the relative states, which are entered only when base_ is non-null.
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    bool step();
    bool scheme_state();
    bool no_scheme_state();
    void relative_state();
    void authority_state();
    bool host_state();
    bool port_state();
    void file_state();
    bool file_host_state();
    void path_state();
    void opaque_path_state();
    void query_state();

    std::string input_;
    const Url* base_;
    std::ptrdiff_t pos_ = 0;
    State state_ = State::scheme_start;
    std::string buffer_;
    Url url_;
    std::vector<std::string> segments_;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

bool Parser::step() {
    switch (state_) {
        case State::scheme_start:
            if (is_alpha(c())) {
                buffer_ += ascii_lower(c());
                state_ = State::scheme;
            } else {
                state_ = State::no_scheme;
                // No letter, so the byte is read again in the no-scheme state.
                --pos_;
            }
            return true;
        case State::scheme:
            return scheme_state();
        case State::no_scheme:
            return no_scheme_state();
        case State::special_relative_or_authority:
            // The base has the same special scheme here. A following "//" starts a new authority,
            // and anything else resolves against the base.
            if (c() == '/' && remaining().starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++pos_;
            } else {
                state_ = State::relative;
                --pos_;
            }
            return true;
        case State::path_or_authority:
            if (c() == '/') {
                state_ = State::authority;
            } else {
                state_ = State::path;
                --pos_;
            }
            return true;
        case State::relative:
            relative_state();
            return true;
        case State::relative_slash:
            if (special() && is_slash()) {
                state_ = State::special_authority_ignore_slashes;
            } else if (c() == '/') {
                state_ = State::authority;
            } else {
                copy_authority_from_base();
                state_ = State::path;
                --pos_;
            }
            return true;
        case State::special_authority_slashes:
            state_ = State::special_authority_ignore_slashes;
            if (c() == '/' && remaining().starts_with('/')) {
                ++pos_;
            } else {
                --pos_;
            }
            return true;
        case State::special_authority_ignore_slashes:
            if (!is_slash()) {
                state_ = State::authority;
                --pos_;
            }
            return true;
        case State::authority:
            if (!ends_authority() || c() == '@') {
                authority_state();
                return true;
            }
            if (at_sign_seen_ && buffer_.empty()) return false;
            pos_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
            return true;
        case State::host:
            return host_state();
        case State::port:
            return port_state();
        case State::file:
            file_state();
            return true;
        case State::file_slash:
            if (is_slash()) {
                state_ = State::file_host;
                return true;
            }
            if (base_ != nullptr && base_->scheme == "file") {
                url_.host = base_->host;
                const std::vector<std::string> base_segments = split_path(*base_);
                if (!starts_with_windows_drive_letter(from_pointer()) && !base_segments.empty() &&
                    is_normalized_windows_drive_letter(base_segments[0])) {
                    segments_.push_back(base_segments[0]);
                }
            }
            state_ = State::path;
            --pos_;
            return true;
        case State::file_host:
            return file_host_state();
        case State::path_start:
            if (special()) {
                state_ = State::path;
                // The path of a special URL starts here with its leading slash already consumed,
                // so even an empty path gets one empty segment.
                if (!is_slash()) --pos_;
            } else if (!at_end() && !enter_query_or_fragment()) {
                state_ = State::path;
                // A leading "/" is consumed; any other byte is read again as the start of the
                // path.
                if (c() != '/') --pos_;
            }
            return true;
        case State::path:
            path_state();
            return true;
        case State::opaque_path:
            opaque_path_state();
            return true;
        case State::query:
            query_state();
            return true;
        case State::fragment:
            if (!at_end()) {
                if (!url_.fragment) url_.fragment.emplace();
                append_percent_encoded(*url_.fragment, static_cast<unsigned char>(c()), EncodeSet::fragment);
            }
            return true;
    }
    return false;
}

bool Parser::scheme_state() {
    const char ch = c();
    // Scheme bytes are lower-cased as they are collected.
    if (!at_end() && (is_alpha(ch) || ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
        buffer_ += ascii_lower(ch);
        return true;
    }
    if (!at_end() && ch == ':') {
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme == "file") {
            state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            state_ = State::special_relative_or_authority;
        } else if (special()) {
            state_ = State::special_authority_slashes;
        } else if (remaining().starts_with('/')) {
            state_ = State::path_or_authority;
            ++pos_;
        } else {
            // Any other text after the colon, as in "mailto:x", becomes an opaque path.
            url_.opaque_path = true;
            state_ = State::opaque_path;
        }
        return true;
    }
    buffer_.clear();
    state_ = State::no_scheme;
    // The text before the colon is not a valid scheme, so parsing starts again from byte 0: the
    // loop's increment turns -1 into 0.
    pos_ = -1;
    return true;
}

bool Parser::no_scheme_state() {
    const bool hash = !at_end() && c() == '#';
    // Input without a scheme needs a base, and a base with an opaque path can only take a
    // fragment.
    if (base_ == nullptr || (base_->opaque_path && !hash)) return false;
    if (base_->opaque_path) {
        set_scheme(base_->scheme);
        url_.path = base_->path;
        url_.opaque_path = true;
        url_.query = base_->query;
        // Only "#..." reaches here. The base is copied except for its fragment, and pos_ is not
        // moved back, so the "#" itself is skipped.
        url_.fragment.emplace();
        state_ = State::fragment;
    } else {
        state_ = base_->scheme == "file" ? State::file : State::relative;
        --pos_;
    }
    return true;
}

void Parser::relative_state() {
    set_scheme(base_->scheme);
    // "/" always starts its own path or authority, and so does "\" for special schemes.
    if (is_slash() && (c() == '/' || special())) {
        state_ = State::relative_slash;
        return;
    }
    copy_authority_from_base();
    segments_ = split_path(*base_);
    url_.query = base_->query;
    // At the end of input, the URL is the base without its fragment.
    if (at_end() || enter_query_or_fragment()) return;
    url_.query.reset();
    // Any other byte starts a relative path. The query is dropped and the base's last segment
    // removed, so base path "/a/b" with input "c" gives "/a/c".
    shorten_path();
    state_ = State::path;
    --pos_;
}

void Parser::authority_state() {
    if (c() != '@') {
        buffer_ += c();
        return;
    }
    // A second "@" means the earlier one belonged to the credentials. It is written back as "%40",
    // which the userinfo set leaves as it is.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char ch : buffer_) {
        // Only the first ":" across all chunks separates username from password; any later ":" is
        // encoded into the password.
        if (ch == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
        }
        std::string& target = password_token_seen_ ? url_.password : url_.username;
        append_percent_encoded(target, static_cast<unsigned char>(ch), EncodeSet::userinfo);
    }
    buffer_.clear();
}

bool Parser::host_state() {
    // A ":" inside "[...]" belongs to an IPv6 address, not to a port.
    if (!at_end() && c() == ':' && !inside_brackets_) {
        if (buffer_.empty()) return false;
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host = std::move(*host);
        buffer_.clear();
        state_ = State::port;
        return true;
    }
    if (ends_authority()) {
        --pos_;
        // Special URLs need a host; non-special ones may have an empty host.
        if (special() && buffer_.empty()) return false;
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host = std::move(*host);
        buffer_.clear();
        state_ = State::path_start;
        return true;
    }
    if (c() == '[') inside_brackets_ = true;
    if (c() == ']') inside_brackets_ = false;
    buffer_ += c();
    return true;
}

bool Parser::port_state() {
    if (!at_end() && ascii_digit(c())) {
        buffer_ += c();
        return true;
    }
    if (!ends_authority()) return false;
    if (!buffer_.empty()) {
        std::uint32_t port = 0;
        // The value is checked against 65535 after each digit, so long digit strings fail before a
        // 32-bit overflow. Leading zeros are allowed: ":00080" is 80, and for http that default
        // port is dropped.
        for (char digit : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            if (port > 65535) return false;
        }
        if (default_port(url_.scheme) == port) {
            url_.port.reset();
        } else {
            url_.port = static_cast<std::uint16_t>(port);
        }
        buffer_.clear();
    }
    state_ = State::path_start;
    --pos_;
    return true;
}

void Parser::file_state() {
    set_scheme("file");
    url_.host = "";
    if (is_slash() && !at_end()) {
        state_ = State::file_slash;
        return;
    }
    if (base_ == nullptr || base_->scheme != "file") {
        state_ = State::path;
        --pos_;
        return;
    }
    url_.host = base_->host;
    segments_ = split_path(*base_);
    url_.query = base_->query;
    if (at_end() || enter_query_or_fragment()) return;
    url_.query.reset();
    // An input that starts with its own drive letter replaces the base path instead of resolving
    // against it.
    if (starts_with_windows_drive_letter(from_pointer())) {
        segments_.clear();
    } else {
        shorten_path();
    }
    state_ = State::path;
    --pos_;
}

bool Parser::file_host_state() {
    if (!(at_end() || is_slash() || c() == '?' || c() == '#')) {
        buffer_ += c();
        return true;
    }
    --pos_;
    if (is_windows_drive_letter(buffer_)) {
        // The drive letter stays in the buffer and becomes the first path segment.
        state_ = State::path;
        return true;
    }
    if (buffer_.empty()) {
        url_.host = "";
        state_ = State::path_start;
        return true;
    }
    auto host = parse_host(buffer_, false);
    if (!host) return false;
    if (*host == "localhost") host->clear();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = State::path_start;
    return true;
}

void Parser::path_state() {
    const bool slash = c() == '/' || (special() && c() == '\\');
    if (!(at_end() || slash || c() == '?' || c() == '#')) {
        append_percent_encoded(buffer_, static_cast<unsigned char>(c()), EncodeSet::path);
        return;
    }
    // ".." pops a segment. At the end, or before "?" or "#", an empty segment is added so the path
    // keeps its trailing slash: "/a/b/.." gives "/a/".
    if (is_double_dot_segment(buffer_)) {
        shorten_path();
        if (!slash) segments_.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
        if (!slash) segments_.emplace_back();
    } else {
        // A first file segment "c|" is stored as "c:".
        if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
        segments_.push_back(buffer_);
    }
    buffer_.clear();
    // At "?" or "#" the state changes; after "/" the path state simply continues with the next
    // segment.
    enter_query_or_fragment();
}

void Parser::opaque_path_state() {
    if (at_end() || enter_query_or_fragment()) return;
    if (c() == ' ') {
        const std::string_view rest = remaining();
        // Only a space directly before "?" or "#" is written as "%20"; other spaces stay literal.
        url_.path += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
    } else {
        append_percent_encoded(url_.path, static_cast<unsigned char>(c()), EncodeSet::c0_control);
    }
}

void Parser::query_state() {
    if (!at_end() && c() != '#') {
        // Query bytes are collected raw and encoded all at once at "#" or at the end. Special
        // schemes use the special-query set, which also encodes "'".
        buffer_ += c();
        return;
    }
    *url_.query += percent_encode(buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
    buffer_.clear();
    if (!at_end()) {
        url_.fragment.emplace();
        state_ = State::fragment;
    }
}

}  // namespace

std::optional<Url> parse_url(std::string_view input, const Url* base) {
    // Each call builds a new Parser, so parses share no state, and the base is only read.
    return Parser(input, base).run();
}

}  // namespace orlavo::util
