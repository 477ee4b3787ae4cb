#pragma once
// The parent's ends of a child's standard-stream pipes.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

// The write end of a pipe (a child's standard input). Writing after the reader has gone fails with
// EPIPE (SIGPIPE must be ignored, see sigpipe.hpp).
class PipeWriter {
public:
    explicit PipeWriter(UniqueFd fd) : fd_(std::move(fd)) {}

    // Writes every byte, blocking while the pipe is full.
    std::expected<void, std::error_code> write_all(std::string_view bytes);
    // Closes the write end: the reader sees the end of its input. Closing twice does nothing.
    void close() { fd_.reset(); }
    bool is_open() const { return static_cast<bool>(fd_); }

private:
    UniqueFd fd_;
};

// The read end of a pipe (a child's standard output or error).
class PipeReader {
public:
    explicit PipeReader(UniqueFd fd) : fd_(std::move(fd)) {}

    // Blocks until some bytes arrive; 0 means the end of the stream (every writer has closed).
    std::expected<std::size_t, std::error_code> read_some(std::span<char> buffer);
    void close() { fd_.reset(); }
    bool is_open() const { return static_cast<bool>(fd_); }

private:
    UniqueFd fd_;
};

// Splits a pipe's bytes into lines at each line feed, reading 8,192 bytes at a time and holding only
// the current line. The line feed is removed, and a carriage return just before it too; a last line
// without a line feed still counts. The bytes are not checked as text. A line longer than
// `longest_line` bytes comes back cut to that length (last_line_cut() tells), and the rest of it, up
// to and with its line feed, is read and dropped, so a writer that never ends its line cannot make
// the reader hold more than about that much.
class LineReader {
public:
    static constexpr std::size_t buffer_size = 8192;
    static constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

    explicit LineReader(PipeReader reader, std::size_t longest_line = unlimited)
        : reader_(std::move(reader)), longest_(longest_line) {}

    // The next line; nothing at the end of the stream; an error when a read fails.
    std::expected<std::optional<std::string>, std::error_code> next_line();
    // Whether the line that next_line() returned last was cut.
    bool last_line_cut() const { return cut_; }
    // Closes the read end early.
    void close() { reader_.close(); }

private:
    std::string take_line(std::size_t end, std::size_t next);

    PipeReader reader_;
    std::size_t longest_;
    std::string buffer_;
    std::size_t start_ = 0;    // first byte of buffer_ not yet returned
    std::size_t scanned_ = 0;  // buffer_ before this holds no line feed after start_
    bool ended_ = false;
    bool cut_ = false;
    bool dropping_ = false;    // inside the rest of a cut line
};

}  // namespace orlavo::platform
