// The verifier against keys and signatures that the real minisign program makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "updates/minisign.hpp"
#include "updates/support/minisign_cli.hpp"
#include "util/base64.hpp"

namespace orlavo::updates {
namespace {

using testing::MinisignKeys;

// Copies each char into one byte, so verify sees exactly the bytes that the constructor wrote to
// the file.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Members initialise in declaration order, so keys and its folder exist before file is built from
// keys.folder().
struct Signed {
    MinisignKeys keys;
    // The literal is split after "\x7f" because E and F are hex digits and would otherwise extend
    // the escape. The explicit 23 is 1 escape byte plus the 22 characters that follow.
    std::string package = std::string("\x7f" "ELF AppImage stand-in\n", 23) + std::string(70000, 'x');
    std::filesystem::path file = keys.folder() / "package.AppImage";

    Signed() { testing::write_text(file, package); }
    // Dereferences without a check, so it relies on the public key that minisign wrote always
    // parsing.
    MinisignPublicKey key() const { return *parse_public_key(keys.public_key_base64()); }
};

TEST(Minisign, VerifiesBothAlgorithmsThatMinisignWrites) {
    Signed fixture;
    for (bool legacy : {false, true}) {
        // sign_base64 gives the form the feed carries, Base64 of the whole ".minisig" text, which
        // is what parse_signature takes. The default signature is prehashed and -l gives legacy,
        // hence the expected prehashed == !legacy.
        auto signature = parse_signature(fixture.keys.sign_base64(fixture.file, legacy));
        ASSERT_TRUE(signature.has_value()) << signature.error();
        EXPECT_EQ(signature->prehashed, !legacy);
        EXPECT_EQ(signature->trusted_comment, "timestamp:1700000000\tfile:package");
        auto verified = verify(fixture.key(), *signature, bytes_of(fixture.package));
        EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    }
}

// Each tampering is refused with minisign's own message for the first check it breaks, and minisign itself
// refuses the same input.
TEST(Minisign, RefusesTamperingWithTheFirstFailingChecksMessage) {
    Signed fixture;
    const std::string good = fixture.keys.sign(fixture.file);
    // Splits the signature at each newline and drops whatever follows the last one. That leaves
    // the four ".minisig" lines: untrusted comment, signature, trusted comment and global
    // signature.
    auto lines = [&] {
        std::vector<std::string> out;
        std::string rest = good;
        for (std::size_t at; (at = rest.find('\n')) != std::string::npos; rest.erase(0, at + 1)) {
            out.push_back(rest.substr(0, at));
        }
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    // Flips the low bit of one decoded byte; at() throws if the index lies past the decoded data.
    // In the signature line, index 20 lies after the 2 algorithm bytes and the 8 key-id bytes, so
    // the key id still matches and the signature check is the one that fails.
    auto flip_base64_byte = [](const std::string& line, std::size_t index) {
        auto raw = *util::base64_decode(line);
        raw.at(index) ^= 0x01;
        return util::base64_encode(raw);
    };
    // Puts back the newline after every line, including the last, so the text has the shape that
    // minisign itself reads.
    auto join = [](std::vector<std::string> parts) {
        std::string text;
        for (auto& part : parts) text += part + "\n";
        return text;
    };
    // Signatures from this second pair carry another key id, so the key-id comparison fails before
    // any signature math runs.
    MinisignKeys other;
    std::string package_flipped = fixture.package;
    // Byte 100 falls in the run of 'x' past the 23-byte prefix.
    package_flipped[100] ^= 0x01;

    struct Case {
        const char* name;
        std::string signature;
        std::string package;
        std::string message_start;
    } cases[] = {
        {"another key", other.sign(fixture.file), fixture.package, "Signature key id is "},
        {"flipped package byte", good, package_flipped, std::string(kSignatureFailed)},
        {"flipped signature byte", join({lines[0], flip_base64_byte(lines[1], 20), lines[2], lines[3]}),
         fixture.package, std::string(kSignatureFailed)},
        {"changed trusted comment", join({lines[0], lines[1], lines[2] + "x", lines[3]}), fixture.package,
         std::string(kCommentSignatureFailed)},
        {"flipped global signature byte", join({lines[0], lines[1], lines[2], flip_base64_byte(lines[3], 5)}),
         fixture.package, std::string(kCommentSignatureFailed)},
    };
    // Every case must still parse, be refused with the expected message prefix, and be refused by
    // minisign -V as well. That final check runs against a file holding the case's package,
    // rewritten for each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto signature = parse_signature_file(c.signature);
        ASSERT_TRUE(signature.has_value()) << signature.error();
        auto verified = verify(fixture.key(), *signature, bytes_of(c.package));
        ASSERT_FALSE(verified.has_value());
        EXPECT_TRUE(verified.error().starts_with(c.message_start)) << verified.error();
        auto tampered = fixture.keys.folder() / "tampered.AppImage";
        testing::write_text(tampered, c.package);
        EXPECT_FALSE(fixture.keys.cli_verifies(tampered, c.signature));
    }
}

TEST(Minisign, KeyIdIsPrintedAsMinisignPrintsIt) {
    MinisignKeys keys;
    auto key = parse_public_key(keys.public_key_base64());
    ASSERT_TRUE(key.has_value());
    // The first line of the public-key file names the key id the same way, without leading zeros there.
    auto file = testing::read_text(keys.folder() / "key.pub");
    // The id is 8 bytes as 16 hex digits. Minisign drops the leading zeros, so they are stripped
    // here before the text is searched for.
    auto id = key_id_text(key->key_id);
    EXPECT_EQ(id.size(), 16u);
    id.erase(0, id.find_first_not_of('0'));
    EXPECT_NE(file.find("public key " + id + "\n"), std::string::npos) << file;
}

TEST(Minisign, RefusesTextsThatAreNotMinisignFiles) {
    MinisignKeys keys;
    auto key_line = testing::read_text(keys.folder() / "key.pub");
    // Drops the untrusted-comment line and the trailing newlines, leaving only the Base64 key
    // line, which parse_public_key must also accept.
    key_line = key_line.substr(key_line.find('\n') + 1);
    key_line.erase(key_line.find_last_not_of('\n') + 1);
    EXPECT_TRUE(parse_public_key(key_line).has_value()) << "the bare key line is a key too";

    for (const std::string& text : std::vector<std::string>{"", "not base64!", util::base64_encode("untrusted comment: x\nRWQ=\n"),
                             util::base64_encode(std::string("hello"))}) {
        EXPECT_FALSE(parse_public_key(text).has_value()) << text;
        EXPECT_FALSE(parse_signature(text).has_value()) << text;
    }
    // 2 algorithm bytes plus 72 gives the 74 bytes of a full signature line (2 + 8 key id + 64
    // signature). Only the algorithm is wrong, so the parser reaches the algorithm check and
    // reports it.
    auto unknown_algorithm = std::string("Ex") + std::string(72, 'a');
    auto signature = "untrusted comment: x\n" + util::base64_encode(unknown_algorithm) +
                     "\ntrusted comment: t\n" + util::base64_encode(std::string(64, 'b')) + "\n";
    auto parsed = parse_signature_file(signature);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), "Unsupported signature algorithm");
}

}  // namespace
}  // namespace orlavo::updates
