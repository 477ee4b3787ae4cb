/*
 * Delivers a capture result at most once through the holder's one-shot sender.
 */
#include "capture/result_holder.hpp"

namespace orlavo::capture {

void deliver_result(ResultHolder& holder, CaptureResult result) {
    std::optional<SendResult> sender;
    {
        std::lock_guard lock(holder.mutex);
        sender.swap(holder.sender);
    }
    // The value is set outside the lock; any later call finds the sender empty.
    if (sender) sender->set_value(std::move(result));
}

}  // namespace orlavo::capture
