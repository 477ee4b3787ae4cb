#include "tray/threads.hpp"

#include <atomic>

#include "framework/panic.hpp"

namespace orlavo::tray {

namespace {

std::atomic<std::size_t> running{0};

// Counts the thread as finished when its body is over (thrown or not), after the body's captures are gone.
struct Finished {
    Finished() = default;
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;
    ~Finished() { running.fetch_sub(1); }
};

}  // namespace

bool start_thread(const char* name, std::function<void()> body) {
    running.fetch_add(1);
    auto thread = framework::spawn_thread(name, [body = std::move(body)]() mutable {
        Finished finished;
        auto run = std::move(body);
        run();
    });
    if (!thread) {
        running.fetch_sub(1);
        return false;
    }
    thread->detach();
    return true;
}

std::size_t running_threads() { return running.load(); }

}  // namespace orlavo::tray
