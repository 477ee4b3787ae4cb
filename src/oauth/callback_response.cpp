/*
 * Builds the raw HTTP/1.1 responses of the loopback callback server. format_response lays out the
 * status, the caller's headers and the fixed headers, with a Content-Length equal to the body's
 * byte count. callback_response picks the status, headers and body for each CallbackAnswer. The
 * write_response overloads send the result and drop the send error.
 */
#include "oauth/callback_response.hpp"

namespace orlavo::oauth {

namespace {

constexpr std::string_view kPlainText = "Content-Type: text/plain; charset=utf-8\r\n";
constexpr std::string_view kPageHeaders =
    "Content-Type: text/html; charset=utf-8\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'\r\n";
constexpr std::string_view kPageStart = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>";
constexpr std::string_view kPageEnd = "</body></html>";
constexpr std::string_view kReturnEnglish = "You can return to Orlavo and close this tab.";
constexpr std::string_view kReturnSpanish = "Ya puedes volver a Orlavo y cerrar esta pestaña.";

}  // namespace

std::string format_response(std::string_view status, std::string_view extra_headers, std::string_view body) {
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\n";
    out += extra_headers;
    out += "Cache-Control: no-store\r\nContent-Length: ";
    // A byte count: "Not found" is 9, and the ñ in the Spanish page counts as 2 bytes.
    out += std::to_string(body.size());
    out += "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

std::string callback_response(CallbackAnswer answer, bool english) {
    switch (answer) {
        case CallbackAnswer::expired: return format_response("410 Gone", kPlainText, "Expired callback");
        case CallbackAnswer::valid: {
            std::string page(kPageStart);
            // Only the success page is localised. The other answers are English plain text.
            page += english ? kReturnEnglish : kReturnSpanish;
            page += kPageEnd;
            return format_response("200 OK", kPageHeaders, page);
        }
        case CallbackAnswer::invalid: return format_response("400 Bad Request", kPlainText, "Invalid callback");
        // Falls through to the shared 404 return, which also covers any value outside the enum.
        case CallbackAnswer::not_found: break;
    }
    return format_response("404 Not Found", kPlainText, "Not found");
}

void write_response(platform::TcpStream& connection, std::string_view status, std::string_view extra_headers,
                    std::string_view body) {
    (void)connection.send_all(format_response(status, extra_headers, body));
}

void write_response(platform::TcpStream& connection, CallbackAnswer answer, bool english) {
    (void)connection.send_all(callback_response(answer, english));
}

}  // namespace orlavo::oauth
