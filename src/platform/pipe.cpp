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

std::string LineReader::take_line(std::size_t end, std::size_t next) {
    cut_ = end - start_ > longest_;
    std::string line = buffer_.substr(start_, cut_ ? longest_ : end - start_);
    start_ = scanned_ = next;
    return line;
}

std::expected<std::optional<std::string>, std::error_code> LineReader::next_line() {
    for (;;) {
        auto newline = buffer_.find('\n', std::max(start_, scanned_));
        if (dropping_) {
            // The rest of a cut line goes, up to and with its line feed.
            dropping_ = newline == std::string::npos;
            start_ = scanned_ = dropping_ ? buffer_.size() : newline + 1;
            if (!dropping_) continue;
        } else if (newline != std::string::npos) {
            std::size_t end = newline;
            if (end > start_ && buffer_[end - 1] == '\r') --end;
            return take_line(end, newline + 1);
        } else if (ended_) {
            if (start_ == buffer_.size()) return std::nullopt;
            return take_line(buffer_.size(), buffer_.size());
        } else if (std::size_t pending = buffer_.size() - start_; pending > longest_ && pending - longest_ > 1) {
            // Too long even if a carriage return and the line feed came next.
            dropping_ = true;
            return take_line(buffer_.size(), buffer_.size());
        }
        if (ended_) return std::nullopt;  // the stream ended inside a dropped rest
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
