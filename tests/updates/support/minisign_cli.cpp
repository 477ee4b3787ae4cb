/*
 * Drives the real minisign program for the tests. A MinisignKeys object makes a passwordless key
 * pair in its own temporary folder and reuses that folder for every signature it writes and every
 * signature it checks. Each minisign run goes through run_program, which finds the program on PATH
 * and waits for it. read_text and write_text move the files' bytes unchanged between disk and
 * strings.
 */
#include "updates/support/minisign_cli.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "util/base64.hpp"

namespace orlavo::testing {

// Standard output goes to the null device so minisign's messages stay out of the test log. Both a
// failed start and a failed wait give -1, which no real exit code uses.
int run_program(const std::string& program, const std::vector<std::string>& arguments) {
    platform::SpawnOptions options;
    options.program = program;
    options.search_path = true;
    options.arguments = arguments;
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return -1;
    auto status = child->wait();
    return status ? status->code : -1;
}

// Binary mode, so the ".minisig" text and the key file come back byte for byte, with no
// line-ending changes.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates, so a shorter text fully replaces what an earlier call wrote.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// -G makes a key pair, -W leaves it without a password so signing never prompts, -p and -s name
// the two key files. EXPECT rather than ASSERT lets the constructor return even when minisign
// fails.
MinisignKeys::MinisignKeys() {
    int code = run_program("minisign", {"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s",
                                        (folder_ / "key.sec").string()});
    EXPECT_EQ(code, 0) << "minisign could not make a key pair";
}

std::string MinisignKeys::public_key_base64() const { return util::base64_encode(read_text(folder_ / "key.pub")); }

// Every call overwrites the same out.minisig, so the text is read back at once, before any later
// call can replace it. -t sets the trusted comment, and -l asks for the legacy algorithm.
std::string MinisignKeys::sign(const std::filesystem::path& file, bool legacy,
                               const std::string& trusted_comment) const {
    auto signature = folder_ / "out.minisig";
    std::vector<std::string> arguments{"-S", "-s", (folder_ / "key.sec").string(), "-m", file.string(),
                                       "-x", signature.string(), "-t", trusted_comment};
    if (legacy) arguments.push_back("-l");
    EXPECT_EQ(run_program("minisign", arguments), 0) << "minisign could not sign " << file;
    return read_text(signature);
}

std::string MinisignKeys::sign_base64(const std::filesystem::path& file, bool legacy) const {
    return util::base64_encode(sign(file, legacy));
}

// Writes the text to check.minisig so that tampered signatures can be handed to minisign as a
// file. Any nonzero exit, including -1 when minisign cannot start, counts as not verified.
bool MinisignKeys::cli_verifies(const std::filesystem::path& file, const std::string& signature_text) const {
    auto signature = folder_ / "check.minisig";
    write_text(signature, signature_text);
    return run_program("minisign", {"-V", "-q", "-p", (folder_ / "key.pub").string(), "-m", file.string(), "-x",
                                    signature.string()}) == 0;
}

}  // namespace orlavo::testing
