#include "auth/bounded_key_store.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

namespace orlavo::auth {

namespace {

// Runs `call` on the blocking pool and waits for its result at most `timeout`. The task owns the shared slot
// and the holder, so a call given up may finish after the caller has gone. A call that gives no answer in
// time, or that the caller gives up, fails as unanswered: what it says once cancelled is not the store's.
template <typename Result>
Result run_bounded(const std::weak_ptr<framework::AsyncRuntime>& runtime_ref, std::chrono::milliseconds timeout,
                   const framework::CancelToken& caller, std::function<Result(const framework::CancelToken&)> call) {
    struct Slot {
        std::mutex mutex;
        std::optional<Result> result;
    };
    auto runtime = runtime_ref.lock();
    if (!runtime) return std::unexpected(KeyStoreError("the key store's runtime has ended", true));
    auto slot = std::make_shared<Slot>();
    auto task = runtime->spawn_blocking([slot, call = std::move(call)](const framework::CancelToken& token) {
        Result result = call(token);
        std::lock_guard lock(slot->mutex);
        slot->result = std::move(result);
    });
    runtime.reset();
    auto stop = caller.on_cancel([task] { task.cancel(); });
    const bool finished = task.wait_for(timeout);
    std::optional<Result> answer;
    {
        std::lock_guard lock(slot->mutex);
        answer = std::move(slot->result);
    }
    if (!answer) task.cancel();
    if (answer && (answer->has_value() || !caller.is_cancelled())) return std::move(*answer);
    if (caller.is_cancelled()) return std::unexpected(KeyStoreError("the credential store call was given up", true));
    if (!finished) {
        return std::unexpected(KeyStoreError(
            "the credential store did not answer within " + std::to_string(timeout.count()) + " ms", true));
    }
    return std::unexpected(KeyStoreError("the credential store call did not run", true));
}

}  // namespace

KeyLoad BoundedKeyStore::load(const framework::CancelToken& cancel) {
    return run_bounded<KeyLoad>(runtime_, timeout_, cancel,
                                [inner = inner_](const framework::CancelToken& token) { return inner->load(token); });
}

std::expected<void, KeyStoreError> BoundedKeyStore::save(std::span<const std::uint8_t> bytes,
                                                         const framework::CancelToken& cancel) {
    auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto result = run_bounded<std::expected<void, KeyStoreError>>(
        runtime_, timeout_, cancel, [inner = inner_, copy](const framework::CancelToken& token) {
            auto saved = inner->save(*copy, token);
            std::fill(copy->begin(), copy->end(), 0);
            return saved;
        });
    return result;
}

}  // namespace orlavo::auth
