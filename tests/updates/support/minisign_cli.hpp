#pragma once
// Keys and signatures made by the real minisign program, in a folder of the test's own: a fresh key pair per
// object, never a committed private key.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/support/temp_folder.hpp"

namespace orlavo::testing {

class MinisignKeys {
public:
    // Makes a key pair without a password; fails the calling test when minisign cannot.
    MinisignKeys();

    // The Base64 text of the public-key file, as the configuration holds it.
    std::string public_key_base64() const;
    // The ".minisig" text for `file`: prehashed ("ED") by default, legacy ("Ed") when asked.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1700000000\tfile:package") const;
    // The same as the feed carries it: Base64 of the ".minisig" text.
    std::string sign_base64(const std::filesystem::path& file, bool legacy = false) const;
    // What `minisign -V` says of `file` with `signature_text`: true when it verifies.
    bool cli_verifies(const std::filesystem::path& file, const std::string& signature_text) const;

    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_;
};

// Runs a program to its end with standard input from /dev/null; its exit code (-1 when it could not start).
int run_program(const std::string& program, const std::vector<std::string>& arguments);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace orlavo::testing
