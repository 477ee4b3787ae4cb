// Pictures of headless webviews: there is nothing to draw, so a test scripts what every request gets.

#include "framework/headless/headless_backend.hpp"

namespace orlavo::framework::headless {

using ordered = nlohmann::ordered_json;

// Copies the scripted answer under the lock. With no answer scripted, the callback is held until
// answer_held_snapshots and the trace records "held": true. Otherwise the answer is delivered
// later through post.
Result<void> HeadlessBackend::take_snapshot(const std::string& label, SnapshotDone done) {
    std::optional<Result<std::vector<std::uint8_t>>> answer;
    {
        std::lock_guard lock(mutex_);
        answer = snapshot_answer_;
        if (!answer) held_snapshots_.push_back(std::move(done));
    }
    trace("window.snapshot", ordered{{"label", label}, {"held", !answer}});
    // An engine answers after the request has returned, never within it.
    if (answer) post([done = std::move(done), answer = std::move(*answer)] { done(answer); });
    return {};
}

void HeadlessBackend::script_snapshot(std::optional<Result<std::vector<std::uint8_t>>> answer) {
    std::lock_guard lock(mutex_);
    snapshot_answer_ = std::move(answer);
}

Result<std::size_t> HeadlessBackend::answer_held_snapshots(Result<std::vector<std::uint8_t>> answer) {
    // The count is shared with the lambda handed to drive so it can report how many callbacks it
    // answered; an error from drive is returned instead.
    auto count = std::make_shared<std::size_t>(0);
    auto answered = drive([this, answer = std::move(answer), count]() -> Result<void> {
        std::vector<SnapshotDone> held;
        {
            std::lock_guard lock(mutex_);
            // The swap empties the held list under the lock, and callbacks then run without it, so
            // a callback that takes a new snapshot is held for a later round rather than answered
            // in this one.
            held.swap(held_snapshots_);
        }
        *count = held.size();
        // Every callback held at the swap receives the same answer.
        for (auto& done : held) done(answer);
        return {};
    });
    if (!answered) return std::unexpected(answered.error());
    return *count;
}

std::size_t HeadlessBackend::held_snapshots() const {
    std::lock_guard lock(mutex_);
    return held_snapshots_.size();
}

}  // namespace orlavo::framework::headless
