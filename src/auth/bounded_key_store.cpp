#include "auth/bounded_key_store.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

namespace orlavo::auth {

namespace {

// Runs `call` on the blocking pool and waits for its result at most `timeout`. The task owns the shared slot
// and the holder, so a call given up may finish after the caller has gone.
template <typename Result>
Result run_bounded(const std::weak_ptr<framework::AsyncRuntime>& runtime_ref, std::chrono::milliseconds timeout,
                   const framework::CancelToken& caller, std::function<Result(const framework::CancelToken&)> call) {
    struct Slot {
        std::mutex mutex;
        std::optional<Result> result;
    };
    auto runtime = runtime_ref.lock();
    if (!runtime) return std::unexpected(std::string("the key store's runtime has ended"));
    auto slot = std::make_shared<Slot>();
    auto task = runtime->spawn_blocking([slot, call = std::move(call)](const framework::CancelToken& token) {
        Result result = call(token);
        std::lock_guard lock(slot->mutex);
        slot->result = std::move(result);
    });
    runtime.reset();
    auto stop = caller.on_cancel([task] { task.cancel(); });
    const bool finished = task.wait_for(timeout);
    if (!finished) task.cancel();
    std::lock_guard lock(slot->mutex);
    if (slot->result) return std::move(*slot->result);
    if (!finished) {
        return std::unexpected("the credential store did not answer within " +
                               std::to_string(timeout.count()) + " ms");
    }
    return std::unexpected(std::string("the credential store call did not run"));
}

}  // namespace

KeyLoad BoundedKeyStore::load(const framework::CancelToken& cancel) {
    return run_bounded<KeyLoad>(runtime_, timeout_, cancel,
                                [inner = inner_](const framework::CancelToken& token) { return inner->load(token); });
}

std::expected<void, std::string> BoundedKeyStore::save(std::span<const std::uint8_t> bytes,
                                                       const framework::CancelToken& cancel) {
    auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto result = run_bounded<std::expected<void, std::string>>(
        runtime_, timeout_, cancel, [inner = inner_, copy](const framework::CancelToken& token) {
            auto saved = inner->save(*copy, token);
            std::fill(copy->begin(), copy->end(), 0);
            return saved;
        });
    return result;
}

}  // namespace orlavo::auth
