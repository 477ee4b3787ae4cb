// Verifying a 200 MB package: ours (read into memory, BLAKE2b-512 and Ed25519 through OpenSSL) against the
// minisign program on the same files. Both start from the file on disk.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "updates/minisign.hpp"
#include "util/base64.hpp"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as binary into a string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs minisign found through PATH, with standard input and output on the null device so it
// neither waits for input nor prints; returns its exit code, or -1 when it cannot be started or
// waited on.
int run(const std::vector<std::string>& arguments) {
    orlavo::platform::SpawnOptions options;
    options.program = "minisign";
    options.search_path = true;
    options.arguments = arguments;
    options.stdin_mode = orlavo::platform::Stdio::null_device;
    options.stdout_mode = orlavo::platform::Stdio::null_device;
    auto child = orlavo::platform::ChildProcess::spawn(options);
    if (!child) return -1;
    auto status = child->wait();
    return status ? status->code : -1;
}

// A 200 MB package, a key pair and its signature, made once.
struct Files {
    // A random suffix gives separate runs separate folders.
    fs::path folder = fs::temp_directory_path() / ("orlavo-bench-" + std::to_string(std::random_device()()));
    fs::path package = folder / "package.AppImage";
    fs::path pub = folder / "key.pub";
    fs::path signature = folder / "package.minisig";

    // A 1 MiB block of pseudo-random bytes written 200 times gives 200 × 1,048,576 = 209,715,200
    // bytes, and the fixed seed makes the package identical on every run; minisign then makes a
    // key pair without a password (-W) and signs, and either step failing aborts, since nothing
    // could be verified.
    Files() {
        fs::create_directories(folder);
        std::vector<char> block(1 << 20);
        std::mt19937_64 random(7);
        for (auto& byte : block) byte = static_cast<char>(random());
        std::ofstream out(package, std::ios::binary);
        for (int i = 0; i < 200; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.close();
        if (run({"-G", "-W", "-p", pub.string(), "-s", (folder / "key.sec").string()}) != 0 ||
            run({"-S", "-s", (folder / "key.sec").string(), "-m", package.string(), "-x", signature.string()}) != 0) {
            std::abort();
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// A function-local static: the first benchmark to call it makes the files, the later ones share
// them, and they are removed at exit, so the 200 MB package is written only once.
Files& files() {
    static Files made;
    return made;
}

// Each iteration reads the package from disk into a fresh buffer, parses the signature and
// verifies, so the timing covers reading, parsing and hashing; the key and signature files are
// passed base64-encoded whole.
void BM_OursVerify200MB(benchmark::State& state) {
    auto& f = files();
    auto key = orlavo::updates::parse_public_key(orlavo::util::base64_encode(read_text(f.pub)));
    auto signature_text = orlavo::util::base64_encode(read_text(f.signature));
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes(fs::file_size(f.package));
        std::ifstream in(f.package, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        auto signature = orlavo::updates::parse_signature(signature_text);
        bool ok = key && signature && orlavo::updates::verify(*key, *signature, bytes).has_value();
        if (!ok) state.SkipWithError("verification failed");
        // Keeps the buffer from being optimised away.
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_OursVerify200MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the application does: the package is already in memory when the download ends.
void BM_OursVerifyHeld200MB(benchmark::State& state) {
    auto& f = files();
    auto key = orlavo::updates::parse_public_key(orlavo::util::base64_encode(read_text(f.pub)));
    auto signature = orlavo::updates::parse_signature(orlavo::util::base64_encode(read_text(f.signature)));
    // Read once, outside the loop; the span views the string's bytes without a copy, so each
    // iteration times only verify.
    std::string text = read_text(f.package);
    std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        if (!key || !signature || !orlavo::updates::verify(*key, *signature, bytes)) {
            state.SkipWithError("verification failed");
        }
    }
}
BENCHMARK(BM_OursVerifyHeld200MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration spawns minisign -V, so the timing includes starting the process and its own
// reading of the file.
void BM_MinisignCliVerify200MB(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) {
        if (run({"-V", "-q", "-p", f.pub.string(), "-m", f.package.string(), "-x", f.signature.string()}) != 0) {
            state.SkipWithError("minisign -V failed");
        }
    }
}
BENCHMARK(BM_MinisignCliVerify200MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
