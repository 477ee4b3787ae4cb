#pragma once
// A thread with a chosen stack size (std::thread cannot set one).

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace orlavo::platform {

class NativeThread {
public:
    NativeThread() = default;
    NativeThread(NativeThread&& other) noexcept;
    NativeThread& operator=(NativeThread&& other) noexcept;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    ~NativeThread();  // detaches a thread that was neither joined nor detached

    // stack_size 0 keeps the system default; other sizes are rounded up to the page size.
    static std::expected<NativeThread, std::string> start(std::function<void()> body, std::size_t stack_size = 0);

    bool joinable() const { return started_; }
    void join();
    void detach();

private:
    unsigned long id_ = 0;
    bool started_ = false;
};

}  // namespace orlavo::platform
