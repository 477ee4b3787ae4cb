/*
 * Turns a domain into its ASCII form. Pure-ASCII text is lower-cased directly, and any other text
 * goes to libidn2 in non-transitional mode. The result is nullopt when libidn2 refuses the domain
 * or the result is empty.
 */
#include "util/domain_to_ascii.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "util/ascii.hpp"

namespace orlavo::util {

namespace {

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view utf8_domain) {
    std::string result;
    if (is_ascii(utf8_domain)) {
        result.reserve(utf8_domain.size());
        for (char c : utf8_domain) result += ascii_lower(c);
    } else {
        // NUL is never allowed in a host, and libidn2 takes C strings.
        if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
        const std::string input(utf8_domain);
        char* output = nullptr;
        if (idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
        // Takes ownership of libidn2's output so that std::free releases it after it has been
        // copied into result.
        const std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
        result = owned.get();
    }
    // This check also covers the ASCII branch, so an empty domain gives nullopt.
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace orlavo::util
