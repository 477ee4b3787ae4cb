/*
 * Reads one desktop setting by running the gsettings program given as a path with "get", the
 * schema and the key. The child gets exactly the given environment, /dev/null for stdin and
 * stderr, and a pipe for stdout. Its whole process group is killed when it ends. Every failure
 * gives an empty result: a failed start, a timeout, a nonzero exit, a read error or an answer that
 * is too long. A separate check looks in a device folder for any entry named like a capture
 * device.
 */
#include "platform/desktop_setting.hpp"

#include <array>
#include <regex>

#include "platform/child_process.hpp"

namespace orlavo::platform {

namespace {

// The tool's answer is one short line; anything longer is not a value of ours.
constexpr std::size_t kLongestAnswer = 4096;

}  // namespace

std::optional<std::string> read_desktop_setting(const std::filesystem::path& gsettings, std::string_view schema,
                                                std::string_view key, const Environment& environment,
                                                std::chrono::milliseconds timeout) {
    SpawnOptions options;
    options.program = gsettings;
    options.arguments = {"get", std::string(schema), std::string(key)};
    // Only these variables reach the tool; the parent's environment is not inherited.
    options.environment.emplace(environment.variables().begin(), environment.variables().end());
    options.stdin_mode = Stdio::null_device;
    options.stdout_mode = Stdio::pipe;
    options.stderr_mode = Stdio::null_device;
    options.end_group_at_exit = true;
    auto child = ChildProcess::spawn(options);
    // A child that cannot be started gives the same empty result as any other failure.
    if (!child) return std::nullopt;
    auto output = child->take_stdout();
    // The answer fits the pipe's buffer, so the tool can end before anything is read.
    auto ended = child->wait_for(timeout);
    if (!ended || !*ended) {
        (void)child->kill_within(timeout);
        return std::nullopt;
    }
    if (!(*ended)->success() || !output) return std::nullopt;
    std::string text;
    std::array<char, 512> buffer{};
    // The loop stops after the first chunk that takes the text past 4096 bytes; that case is
    // rejected below.
    while (text.size() <= kLongestAnswer) {
        auto count = output->read_some(buffer);
        if (!count) return std::nullopt;
        // A read of zero bytes means the tool's end of the pipe is closed.
        if (*count == 0) break;
        text.append(buffer.data(), *count);
    }
    if (text.size() > kLongestAnswer) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::optional<bool> has_sound_capture_device(const std::filesystem::path& device_folder) {
    // Compiled once; regex_match must match the whole name, so "pcmC1D0c" counts while "pcmC1D0p"
    // and "pcmC1D0c.bak" do not.
    static const std::regex capture_device("pcmC[0-9]+D[0-9]+c");
    std::error_code error;
    std::filesystem::directory_iterator entries(device_folder, error);
    // A folder that is missing or cannot be read gives no answer rather than false.
    if (error) return std::nullopt;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (std::regex_match(entries->path().filename().string(), capture_device)) return true;
    }
    // A failed step partway through the scan also gives no answer.
    if (error) return std::nullopt;
    // False only when the whole folder was read and nothing matched, including when the folder is
    // empty.
    return false;
}

}  // namespace orlavo::platform
