#pragma once
// A key holder in memory that counts its calls, can be made to fail, and can be held shut so that a call
// stalls until it is cancelled or released: for driving the session key's rules and bounds. The real
// credential store is tested with a real Secret Service elsewhere.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/key_store.hpp"

namespace orlavo::auth::testing {

class MemoryKeyStore final : public KeyStore {
public:
    KeyLoad load(const framework::CancelToken& cancel) override {
        ++loads;
        if (!pass_gate(cancel)) return std::unexpected(std::string("cancelled"));
        std::lock_guard lock(mutex_);
        if (load_error) return std::unexpected(*load_error);
        return stored;
    }

    std::expected<void, KeyStoreError> save(std::span<const std::uint8_t> bytes,
                                            const framework::CancelToken& cancel) override {
        ++saves;
        if (!pass_gate(cancel)) return std::unexpected(std::string("cancelled"));
        std::lock_guard lock(mutex_);
        if (save_error) return std::unexpected(*save_error);
        stored = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        return {};
    }

    // While shut, calls wait until opened again or cancelled.
    void shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait_until_waiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ >= count; });
    }

    // What the holder keeps; set by a test before the calls begin, or under the calls' own rules.
    std::optional<std::vector<std::uint8_t>> stored;
    std::optional<std::string> load_error;
    std::optional<std::string> save_error;
    std::atomic<int> loads{0};
    std::atomic<int> saves{0};

private:
    bool pass_gate(const framework::CancelToken& cancel) {
        auto wake = cancel.on_cancel([this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_ || cancel.is_cancelled(); });
        --waiting_;
        return open_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

}  // namespace orlavo::auth::testing
