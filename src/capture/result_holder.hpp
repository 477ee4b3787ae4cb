#pragma once
// The one link between the command that waits for a picture and the event loop that takes it.
//
// The holder is shared by the loop's side only: once every capture step has let go of it without
// delivering, the sender breaks and the waiting command wakes with no image.

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/types.hpp"

namespace orlavo::capture {

// The PNG bytes, or an error text that only ever means "no image".
using CaptureResult = framework::Result<std::vector<std::uint8_t>>;

// The one-shot sender: setting its value wakes the waiting command.
using SendResult = std::promise<CaptureResult>;

// Any thread may deliver.
struct ResultHolder {
    std::mutex mutex;  // guards sender
    std::optional<SendResult> sender;
};

// Hands the result over at most once: the first delivery takes the sender out and sends, later ones are dropped.
void deliver_result(ResultHolder& holder, CaptureResult result);

}  // namespace orlavo::capture
