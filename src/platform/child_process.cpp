#include "platform/child_process.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace orlavo::platform {

namespace {

std::unexpected<std::error_code> fail_with(int error) { return std::unexpected(std::error_code(error, std::generic_category())); }

ExitStatus decode(int raw) {
    if (WIFSIGNALED(raw)) return ExitStatus{128 + WTERMSIG(raw), WTERMSIG(raw)};
    return ExitStatus{WEXITSTATUS(raw), std::nullopt};
}

std::unexpected<std::error_code> no_child() { return fail_with(ECHILD); }

// The status once the child has ended, nothing while it runs. With end_group its process group gets
// SIGKILL first: the ended child is only looked at (WNOWAIT) and stays a zombie until the group has
// been signalled, so its pid, which is the group's id, cannot have been reused in between.
std::expected<std::optional<ExitStatus>, std::error_code> reap(pid_t pid, bool end_group) {
    if (end_group) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != EINTR) return last_failure();
        }
        if (info.si_pid == 0) return std::nullopt;
        ::killpg(pid, SIGKILL);
    }
    for (;;) {
        int raw = 0;
        pid_t done = ::waitpid(pid, &raw, WNOHANG);
        if (done == pid) return decode(raw);
        if (done == 0) return std::nullopt;
        if (errno != EINTR) return last_failure();
    }
}

// Children dropped while still running; each spawn and drop reaps the ones that have ended since.
class Orphans {
public:
    void add(pid_t pid, bool end_group) {
        std::lock_guard lock(mutex_);
        children_.push_back({pid, end_group});
    }
    void reap_ended() {
        std::lock_guard lock(mutex_);
        std::erase_if(children_, [](const Orphan& orphan) {
            auto reaped = reap(orphan.pid, orphan.end_group);
            return !reaped || reaped->has_value();
        });
    }

private:
    struct Orphan {
        pid_t pid;
        bool end_group;
    };
    std::mutex mutex_;
    std::vector<Orphan> children_;
};

Orphans& orphans() {
    static Orphans list;
    return list;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Descriptors 0 to 2 are the child's standard streams; a pipe end that landed there (because this
// process runs with a standard stream closed) would be overwritten by the child's dup2 calls.
std::expected<void, std::error_code> raise_above_stdio(UniqueFd& fd) {
    if (fd.get() > 2) return {};
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return last_failure();
    fd.reset(moved);
    return {};
}

struct StreamPlan {
    UniqueFd child_end;   // dup'ed onto the child's stream
    UniqueFd parent_end;  // kept by the parent (pipes only)
};

std::expected<StreamPlan, std::error_code> plan_stream(Stdio mode, bool child_reads) {
    StreamPlan plan;
    if (mode == Stdio::null_device) {
        int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0) return last_failure();
        plan.child_end.reset(fd);
    } else if (mode == Stdio::pipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return last_failure();
        UniqueFd read_end(ends[0]), write_end(ends[1]);
        plan.child_end = child_reads ? std::move(read_end) : std::move(write_end);
        plan.parent_end = child_reads ? std::move(write_end) : std::move(read_end);
    } else {
        return plan;
    }
    if (auto raised = raise_above_stdio(plan.child_end); !raised) return std::unexpected(raised.error());
    if (plan.parent_end) {
        if (auto raised = raise_above_stdio(plan.parent_end); !raised) return std::unexpected(raised.error());
    }
    return plan;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::chrono::milliseconds ceil_ms(std::chrono::nanoseconds duration) {
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::nanoseconds::zero()));
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    bool end_group = false;
    UniqueFd pidfd;  // readable once the child has ended; empty on kernels without pidfd_open
    std::mutex mutex;
    std::optional<ExitStatus> status;
    std::optional<PipeWriter> stdin_pipe;
    std::optional<PipeReader> stdout_pipe;
    std::optional<PipeReader> stderr_pipe;

    std::expected<std::optional<ExitStatus>, std::error_code> try_wait_locked() {
        if (status) return status;
        auto reaped = reap(pid, end_group);
        if (reaped && *reaped) status = *reaped;
        return reaped;
    }

    // SIGKILL to the group and the child unless it has been reaped; its status when it has.
    std::optional<ExitStatus> send_kill() {
        std::lock_guard lock(mutex);
        if (status) return status;
        // Until the child is reaped its pid, and so its group id, cannot be reused.
        ::killpg(pid, SIGKILL);
        ::kill(pid, SIGKILL);
        return std::nullopt;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        auto ended = state_->try_wait_locked();
        if (ended && !*ended) orphans().add(state_->pid, state_->end_group);
    }
    orphans().reap_ended();
}

std::expected<ChildProcess, std::error_code> ChildProcess::spawn(const SpawnOptions& options) {
    orphans().reap_ended();

    std::vector<std::string> argument_text;
    argument_text.push_back(options.program.string());
    argument_text.insert(argument_text.end(), options.arguments.begin(), options.arguments.end());
    if (std::ranges::any_of(argument_text, has_nul) || argument_text.front().empty()) return fail_with(EINVAL);
    std::vector<char*> argv;
    for (auto& argument : argument_text) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment_text;
    std::vector<char*> envp;
    if (options.environment) {
        for (const auto& [name, value] : *options.environment) {
            if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
                return fail_with(EINVAL);
            }
            environment_text.push_back(name + "=" + value);
        }
        for (auto& entry : environment_text) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    auto in = plan_stream(options.stdin_mode, true);
    if (!in) return std::unexpected(in.error());
    auto out = plan_stream(options.stdout_mode, false);
    if (!out) return std::unexpected(out.error());
    auto err = plan_stream(options.stderr_mode, false);
    if (!err) return std::unexpected(err.error());

    SpawnSetup setup;
    int problem = 0;
    StreamPlan* streams[] = {&*in, &*out, &*err};
    for (int target = 0; target < 3; ++target) {
        if (streams[target]->child_end && problem == 0) {
            problem = posix_spawn_file_actions_adddup2(&setup.actions_, streams[target]->child_end.get(), target);
        }
    }
    if (options.working_folder && problem == 0) {
        problem = posix_spawn_file_actions_addchdir_np(&setup.actions_, options.working_folder->c_str());
    }
    // Descriptors that some library opened without close-on-exec must not leak into the child either.
    if (problem == 0) problem = posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

    sigset_t all_signals, no_signals;
    sigfillset(&all_signals);
    // glibc's sigfillset leaves out the two real-time signals it keeps for itself, and its spawn
    // then hands them to the child ignored; set their bits by hand so they start at default too.
    for (int signal = __SIGRTMIN; signal < SIGRTMIN; ++signal) {
        constexpr int bits = 8 * sizeof all_signals.__val[0];
        all_signals.__val[(signal - 1) / bits] |= 1UL << ((signal - 1) % bits);
    }
    sigemptyset(&no_signals);
    if (problem == 0) problem = posix_spawnattr_setpgroup(&setup.attributes_, 0);
    if (problem == 0) problem = posix_spawnattr_setsigdefault(&setup.attributes_, &all_signals);
    if (problem == 0) problem = posix_spawnattr_setsigmask(&setup.attributes_, &no_signals);
    if (problem == 0) {
        problem = posix_spawnattr_setflags(&setup.attributes_,
                                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (problem != 0) return fail_with(problem);

    pid_t pid = -1;
    char** child_environment = options.environment ? envp.data() : environ;
    problem = options.search_path
                  ? ::posix_spawnp(&pid, argv[0], &setup.actions_, &setup.attributes_, argv.data(), child_environment)
                  : ::posix_spawn(&pid, argv[0], &setup.actions_, &setup.attributes_, argv.data(), child_environment);
    if (problem != 0) return fail_with(problem);

    auto state = std::make_unique<State>();
    state->pid = pid;
    state->end_group = options.end_group_at_exit;
    // The child is not reaped yet, so its pid cannot have been reused.
    // (Through syscall: the C library's own wrapper is not declared for C++ in every release.)
    if (long pidfd = ::syscall(SYS_pidfd_open, pid, 0); pidfd >= 0) state->pidfd.reset(static_cast<int>(pidfd));
    if (in->parent_end) state->stdin_pipe.emplace(std::move(in->parent_end));
    if (out->parent_end) state->stdout_pipe.emplace(std::move(out->parent_end));
    if (err->parent_end) state->stderr_pipe.emplace(std::move(err->parent_end));
    return ChildProcess(std::move(state));
}

int ChildProcess::pid() const { return state_ ? state_->pid : -1; }

std::optional<PipeWriter> ChildProcess::take_stdin() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->stdin_pipe, std::nullopt);
}

std::optional<PipeReader> ChildProcess::take_stdout() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->stdout_pipe, std::nullopt);
}

std::optional<PipeReader> ChildProcess::take_stderr() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->stderr_pipe, std::nullopt);
}

void ChildProcess::close_stdin() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->stdin_pipe.reset();
}

std::expected<std::optional<ExitStatus>, std::error_code> ChildProcess::try_wait() {
    if (!state_) return no_child();
    std::lock_guard lock(state_->mutex);
    return state_->try_wait_locked();
}

std::expected<ExitStatus, std::error_code> ChildProcess::wait() {
    if (!state_) return no_child();
    for (;;) {
        auto ended = wait_for(std::chrono::hours(24));
        if (!ended) return std::unexpected(ended.error());
        if (*ended) return **ended;
    }
}

std::expected<std::optional<ExitStatus>, std::error_code> ChildProcess::wait_for(std::chrono::nanoseconds timeout) {
    if (!state_) return no_child();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto ended = try_wait();
        if (!ended || *ended) return ended;
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return std::nullopt;
        if (state_->pidfd) {
            // The pidfd turns readable when the child ends; the lock is not held meanwhile, so
            // try_wait() and kill() from other threads go on.
            pollfd watch{state_->pidfd.get(), POLLIN, 0};
            auto wait_ms = std::min<std::chrono::milliseconds::rep>(ceil_ms(left).count(), INT_MAX);
            if (::poll(&watch, 1, static_cast<int>(wait_ms)) < 0 && errno != EINTR) return last_failure();
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(5)));
        }
    }
}

std::expected<void, std::error_code> ChildProcess::terminate() {
    if (!state_) return no_child();
    std::lock_guard lock(state_->mutex);
    if (state_->status) return {};
    // Until the child is reaped its pid, and so its group id, cannot be reused.
    bool group = ::killpg(state_->pid, SIGTERM) == 0;
    bool child = ::kill(state_->pid, SIGTERM) == 0;
    if (!group && !child) return last_failure();
    return {};
}

std::expected<ExitStatus, std::error_code> ChildProcess::kill() {
    if (!state_) return no_child();
    if (auto ended = state_->send_kill()) return *ended;
    return wait();
}

std::expected<std::optional<ExitStatus>, std::error_code> ChildProcess::kill_within(std::chrono::nanoseconds timeout) {
    if (!state_) return no_child();
    if (auto ended = state_->send_kill()) return ended;
    return wait_for(timeout);
}

}  // namespace orlavo::platform
