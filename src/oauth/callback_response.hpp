#pragma once
// The four answers of the loopback callback server, byte for byte.

#include <string>
#include <string_view>

#include "platform/loopback_tcp.hpp"

namespace orlavo::oauth {

enum class CallbackAnswer { expired, valid, invalid, not_found };

// "HTTP/1.1 " status CR LF, the extra header lines (each ending in CR LF), "Cache-Control: no-store",
// "Content-Length: <bytes>", "Connection: close", a blank line, then the body.
std::string format_response(std::string_view status, std::string_view extra_headers, std::string_view body);

// The response for one answer; the 200 page is in English or Spanish.
std::string callback_response(CallbackAnswer answer, bool english);

// Writes the response in one write; a connection the browser has closed is not an error worth reporting.
void write_response(platform::TcpStream& connection, std::string_view status, std::string_view extra_headers,
                    std::string_view body);
void write_response(platform::TcpStream& connection, CallbackAnswer answer, bool english);

}  // namespace orlavo::oauth
