/*
 * Hides secret values in JSON and URL text by judging the names they travel under. is_secret_name
 * splits a name into words and tests each word against a fixed list of endings. redact_json
 * applies that test to object keys at every depth. redact_url applies the wider URL rule to query
 * and fragment pairs, and also hides a user-information password.
 */
#include "framework/redaction.hpp"

#include <array>
#include <cctype>
#include <vector>

namespace orlavo::framework {

namespace {

// The size 13 must match the number of entries: fewer initializers leave empty views, and an empty
// ending matches every word.
constexpr std::array<std::string_view, 13> kSecretEndings = {
    "code", "token", "key", "secret", "password", "passwd", "nonce", "credential", "credentials",
    "cookie", "verifier", "signature", "authorization"};

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::vector<std::string> split_words(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    char previous = 0;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            // A word breaks only at a lower-to-upper change, so "apiKey" gives api and key, while
            // "APIKey" stays one word, apikey, which still ends with key.
            if (std::isupper(u) && std::islower(static_cast<unsigned char>(previous)) && !word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
            word.push_back(static_cast<char>(std::tolower(u)));
        }
        previous = c;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool is_secret_url_parameter(std::string_view name) {
    if (is_secret_name(name)) return true;
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // These two names count as secret only in URLs, not as JSON keys; the comparison ignores case,
    // so "SIG" matches.
    return lower == "state" || lower == "sig";
}

// Rewrites "a=1&b=2" with secret values hidden.
std::string redact_parameters(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // The <= lets an empty text, or one ending in '&', still emit its last empty pair; the break
    // below ends the loop after the final pair.
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        auto pair = text.substr(start, end - start);
        auto eq = pair.find('=');
        // A pair without '=' is copied whole; only what follows the first '=' is replaced, so
        // "token=a=b" becomes "token=[redacted]".
        if (eq != std::string_view::npos && is_secret_url_parameter(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1)).append(kRedacted);
        } else {
            out.append(pair);
        }
        if (end == text.size()) break;
        out.push_back('&');
        start = end + 1;
    }
    return out;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    for (const auto& word : split_words(name)) {
        for (auto ending : kSecretEndings) {
            if (ends_with(word, ending)) return true;
        }
    }
    return false;
}

Json redact_json(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // A secret key hides its whole value, even an object or array, which is then not
            // searched further.
            out[it.key()] = is_secret_name(it.key()) ? Json(kRedacted) : redact_json(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(redact_json(item));
        return out;
    }
    return value;
}

std::string redact_url(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    // The fragment is cut off first, so a '?' inside the fragment is not taken as the start of the
    // query.
    auto fragment_at = rest.find('#');
    std::string_view fragment = fragment_at == std::string_view::npos ? std::string_view{} : rest.substr(fragment_at + 1);
    if (fragment_at != std::string_view::npos) rest = rest.substr(0, fragment_at);
    auto query_at = rest.find('?');
    std::string_view query = query_at == std::string_view::npos ? std::string_view{} : rest.substr(query_at + 1);
    if (query_at != std::string_view::npos) rest = rest.substr(0, query_at);

    // User information: scheme "://" user ":" password "@" host.
    auto scheme_end = rest.find("://");
    if (scheme_end != std::string_view::npos) {
        auto authority_start = scheme_end + 3;
        auto authority_end = rest.find('/', authority_start);
        auto authority = rest.substr(authority_start, authority_end == std::string_view::npos ? std::string_view::npos
                                                                                               : authority_end - authority_start);
        auto at = authority.rfind('@');
        auto colon = authority.find(':');
        if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
            out.append(rest.substr(0, authority_start + colon + 1)).append(kRedacted);
            out.append(rest.substr(authority_start + at));
        } else {
            out.append(rest);
        }
    } else {
        out.append(rest);
    }
    // A '?' or '#' that was present is written back even when the part after it is empty.
    if (query_at != std::string_view::npos) out.append("?").append(redact_parameters(query));
    if (fragment_at != std::string_view::npos) out.append("#").append(redact_parameters(fragment));
    return out;
}

}  // namespace orlavo::framework
