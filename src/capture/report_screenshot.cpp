#include "capture/report_screenshot.hpp"

#include "capture/preview.hpp"
#include "capture/texts.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "util/base64.hpp"

namespace orlavo::capture {

namespace {

// The channel's value, or none when the sender broke, an error came, no bytes came, or nothing came in time.
std::optional<std::vector<std::uint8_t>> wait_for_picture(std::future<CaptureResult>& channel,
                                                          std::chrono::milliseconds bound) {
    if (channel.wait_for(bound) != std::future_status::ready) return std::nullopt;
    try {
        CaptureResult result = channel.get();
        if (!result || result->empty()) return std::nullopt;
        return std::move(*result);
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

}  // namespace

framework::Result<std::string> report_screenshot(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                                 std::chrono::milliseconds bound) {
    // 1. The guard.
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    // 2. The language of every text of this call but a later refusal.
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    const bool english = main::ui_is_english(**shell);
    // 3. The window to picture.
    auto main_window = app.get_window("main");
    if (!main_window) return std::unexpected(std::string(kNoMainWindow.in(english)));
    // 4. The channel; only the loop's side keeps the holder, so a capture dropped on the way breaks it.
    auto holder = std::make_shared<ResultHolder>();
    holder->sender.emplace();
    std::future<CaptureResult> channel = holder->sender->get_future();
    // 5. The capture, on the loop.
    auto posted = app.run_on_main_thread([holder, webview = *main_window] { start_preview_capture(holder, webview); });
    if (!posted) deliver_result(*holder, std::unexpected(posted.error()));
    holder.reset();
    // 6, 7. The picture, within the bound.
    auto picture = wait_for_picture(channel, bound);
    // 8. The page that asked may have navigated away meanwhile.
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    // 9-11.
    if (!picture) return std::unexpected(std::string(kNoImage.in(english)));
    if (picture->size() > kLargestPng) return std::unexpected(std::string(kTooLarge.in(english)));
    return std::string(kDataUrlPrefix) + util::base64_encode(*picture);
}

}  // namespace orlavo::capture
