#include "platform/replace_process.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace orlavo::platform {

namespace {

// Descriptors that libraries opened without close-on-exec (the toolkit's /proc and cgroup files, /dev/urandom)
// are marked, not closed: other threads may still use them should the exec fail.
void mark_close_on_exec_above_stdio() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11 know no CLOSE_RANGE_CLOEXEC: one descriptor at a time.
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        int fd = -1;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (error != std::errc() || end != name.data() + name.size() || fd <= 2 || fd == ::dirfd(folder)) continue;
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(folder);
}

struct SignalState {
    sigset_t ignored;  // signals that were ignored and now have their default disposition
    sigset_t mask;     // this thread's mask before
};

// exec resets the signals that have a handler by itself, but leaves an ignored one (SIGPIPE, which the
// application ignores) ignored and keeps the thread's mask.
SignalState default_signals() {
    SignalState before{};
    sigemptyset(&before.ignored);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN) continue;
        if (::sigaction(signal, &standard, nullptr) == 0) sigaddset(&before.ignored, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, &before.mask);
    return before;
}

void restore_signals(const SignalState& before) {
    ::pthread_sigmask(SIG_SETMASK, &before.mask, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&before.ignored, signal) == 1) ::sigaction(signal, &ignore, nullptr);
    }
}

}  // namespace

std::error_code replace_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> owned{program.string()};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    mark_close_on_exec_above_stdio();
    auto before = default_signals();
    ::execv(owned.front().c_str(), argv.data());
    auto error = last_error();
    restore_signals(before);
    return error;
}

}  // namespace orlavo::platform
