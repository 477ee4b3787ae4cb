#include "platform/pipe.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace orlavo::platform {

std::expected<void, std::error_code> PipeWriter::write_all(std::string_view bytes) {
    if (!fd_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<std::size_t, std::error_code> PipeReader::read_some(std::span<char> buffer) {
    if (!fd_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    for (;;) {
        ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<std::optional<std::string>, std::error_code> LineReader::next_line() {
    for (;;) {
        auto newline = buffer_.find('\n', std::max(start_, scanned_));
        if (newline != std::string::npos) {
            std::size_t end = newline;
            if (end > start_ && buffer_[end - 1] == '\r') --end;
            std::string line = buffer_.substr(start_, end - start_);
            start_ = newline + 1;
            scanned_ = start_;
            return line;
        }
        if (ended_) {
            if (start_ == buffer_.size()) return std::nullopt;
            std::string line = buffer_.substr(start_);
            buffer_.clear();
            start_ = scanned_ = 0;
            return line;
        }
        // Drop the lines already returned before reading more, so only the current line is held.
        buffer_.erase(0, start_);
        start_ = 0;
        scanned_ = buffer_.size();  // holds no line feed
        char chunk[buffer_size];
        auto got = reader_.read_some(chunk);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) {
            ended_ = true;
        } else {
            buffer_.append(chunk, *got);
        }
    }
}

}  // namespace orlavo::platform
