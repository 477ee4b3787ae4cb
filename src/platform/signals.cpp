/*
 * Turns signals into callbacks through a self-pipe. start installs one shared handler for each
 * requested signal, and that handler writes the signal number as one byte into the non-blocking
 * pipe published in g_signal_pipe. The watcher thread polls that pipe together with a stop pipe
 * and runs the callback for every byte it reads. stop restores the saved dispositions, unpublishes
 * the pipe, wakes the thread through the stop pipe, joins it and closes all four descriptors.
 * g_install_mutex and g_installed allow only one watcher at a time, because the handler reaches
 * its pipe only through the single global.
 */
#include "platform/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

namespace orlavo::platform {

namespace {

// Written by the signal handler; -1 when no watcher is installed.
std::atomic<int> g_signal_pipe{-1};
// Serialises start and stop, so their sigaction calls and the g_installed flag never interleave.
std::mutex g_install_mutex;
bool g_installed = false;

// Does only async-signal-safe work: one atomic load and one write. errno is saved and restored
// because write may change it under the interrupted code.
extern "C" void on_signal_write_pipe(int signo) {
    int saved = errno;
    int fd = g_signal_pipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // The number is cut to one byte. SIGINT and SIGTERM fit, and the watcher hands the byte
        // back as the signal number.
        unsigned char byte = static_cast<unsigned char>(signo);
        ssize_t ignored = write(fd, &byte, 1);  // a full pipe drops the byte: a request is already pending
        (void)ignored;
    }
    errno = saved;
}

// Non-blocking, so the handler never stalls on a full pipe and the watcher's read loop ends once
// the pipe is empty. Close-on-exec keeps the pipe ends out of children.
bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

}  // namespace

std::vector<int> termination_signals() { return {SIGINT, SIGTERM}; }

struct SignalWatcher::Impl {
    std::vector<int> signals;
    std::vector<struct sigaction> previous;
    int signal_pipe[2] = {-1, -1};
    int stop_pipe[2] = {-1, -1};
    std::thread thread;
    bool stopped = false;

    void watch(const std::function<void(int)>& on_signal) {
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        while (true) {
            int ready = poll(fds, 2, -1);
            if (ready < 0) {
                // A signal interrupting poll is not a failure, so poll is retried. Any other error
                // ends the thread without a callback.
                if (errno == EINTR) continue;
                return;
            }
            // Stop is checked first, so once stop's byte has arrived, pending signal bytes are not
            // delivered.
            if (fds[1].revents != 0) return;
            // Reads until read stops returning 1, which is EAGAIN on the drained non-blocking
            // pipe. Several signals queued together therefore give several callbacks.
            if (fds[0].revents & POLLIN) {
                unsigned char byte = 0;
                while (read(signal_pipe[0], &byte, 1) == 1) on_signal(byte);
            }
        }
    }

    void close_all() {
        for (int* fd : {&signal_pipe[0], &signal_pipe[1], &stop_pipe[0], &stop_pipe[1]}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
};

SignalWatcher::SignalWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SignalWatcher::~SignalWatcher() { stop(); }

std::expected<std::unique_ptr<SignalWatcher>, std::string> SignalWatcher::start(std::vector<int> signals,
                                                                                std::function<void(int)> on_signal) {
    std::lock_guard lock(g_install_mutex);
    if (g_installed) return std::unexpected(std::string("a signal watcher is already installed"));
    auto impl = std::make_unique<Impl>();
    impl->signals = std::move(signals);
    if (!make_pipe(impl->signal_pipe) || !make_pipe(impl->stop_pipe)) {
        std::string error = std::string("cannot create a pipe: ") + std::strerror(errno);
        impl->close_all();
        return std::unexpected(error);
    }
    // The pipe is published before any handler is installed, so a signal arriving during
    // installation already finds it.
    g_signal_pipe.store(impl->signal_pipe[1]);
    struct sigaction action {};
    action.sa_handler = &on_signal_write_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : impl->signals) {
        struct sigaction old {};
        if (sigaction(signo, &action, &old) != 0) {
            std::string error = std::string("cannot install a signal handler: ") + std::strerror(errno);
            // previous holds exactly the signals installed so far, in order, so entry i restores
            // signals[i]. For example, failing on SIGTERM in {SIGINT, SIGTERM} restores only
            // SIGINT.
            for (std::size_t i = 0; i < impl->previous.size(); ++i) sigaction(impl->signals[i], &impl->previous[i], nullptr);
            g_signal_pipe.store(-1);
            impl->close_all();
            return std::unexpected(error);
        }
        impl->previous.push_back(old);
    }
    // The thread gets a raw pointer. The returned watcher owns Impl, and its destructor calls
    // stop, which joins the thread before Impl goes away.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw, on_signal = std::move(on_signal)] { raw->watch(on_signal); });
    g_installed = true;
    return std::unique_ptr<SignalWatcher>(new SignalWatcher(std::move(impl)));
}

void SignalWatcher::stop() {
    // Returns early when there is no impl or stop already ran, so the destructor's call after an
    // explicit stop does nothing.
    if (!impl_ || impl_->stopped) return;
    std::lock_guard lock(g_install_mutex);
    impl_->stopped = true;
    for (std::size_t i = 0; i < impl_->previous.size(); ++i) {
        sigaction(impl_->signals[i], &impl_->previous[i], nullptr);
    }
    // Handlers are restored before the pipe is unpublished. A late signal either meets its old
    // disposition or finds -1 and writes nothing.
    g_signal_pipe.store(-1);
    unsigned char byte = 0;
    // This byte wakes poll. The descriptors are closed only after the join, so the thread never
    // polls a closed descriptor.
    ssize_t ignored = write(impl_->stop_pipe[1], &byte, 1);
    (void)ignored;
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->close_all();
    g_installed = false;
}

}  // namespace orlavo::platform
