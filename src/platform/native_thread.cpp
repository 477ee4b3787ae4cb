/*
 * Starts a POSIX thread with an optional stack size and hands the body to it on the heap, so the
 * new thread frees it. join() and detach() each clear started_, so the destructor and move
 * assignment detach only a thread that is still neither joined nor detached.
 */
#include "platform/native_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace orlavo::platform {

namespace {

void* thread_entry(void* arg) {
    // Takes ownership of the copy that start() allocated, so it is deleted once the body returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

NativeThread::NativeThread(NativeThread&& other) noexcept
    : id_(std::exchange(other.id_, 0)), started_(std::exchange(other.started_, false)) {}

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
    if (this != &other) {
        // A thread this object still holds is detached before it takes other's.
        if (started_) detach();
        id_ = std::exchange(other.id_, 0);
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

NativeThread::~NativeThread() {
    if (started_) detach();
}

std::expected<NativeThread, std::string> NativeThread::start(std::function<void()> body, std::size_t stack_size) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return std::unexpected("cannot initialise thread attributes");
    if (stack_size > 0) {
        long page = sysconf(_SC_PAGESIZE);
        std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
        // Rounds up to a whole page: with 4096-byte pages, 10000 becomes 12288.
        std::size_t rounded = (stack_size + unit - 1) / unit * unit;
        if (rounded < static_cast<std::size_t>(PTHREAD_STACK_MIN)) rounded = PTHREAD_STACK_MIN;
        if (int rc = pthread_attr_setstacksize(&attr, rounded); rc != 0) {
            pthread_attr_destroy(&attr);
            return std::unexpected(std::string("cannot set the thread's stack size: ") + std::strerror(rc));
        }
    }
    // The body must outlive this call: on success thread_entry owns it, and on failure it is
    // deleted below.
    auto* heap_body = new std::function<void()>(std::move(body));
    pthread_t id{};
    int rc = pthread_create(&id, &attr, &thread_entry, heap_body);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heap_body;
        return std::unexpected(std::string("cannot start a thread: ") + std::strerror(rc));
    }
    NativeThread thread;
    thread.id_ = static_cast<unsigned long>(id);
    thread.started_ = true;
    return thread;
}

void NativeThread::join() {
    if (!started_) return;
    pthread_join(static_cast<pthread_t>(id_), nullptr);
    // Cleared so that the destructor does not detach a joined thread.
    started_ = false;
}

void NativeThread::detach() {
    if (!started_) return;
    pthread_detach(static_cast<pthread_t>(id_));
    started_ = false;
}

}  // namespace orlavo::platform
