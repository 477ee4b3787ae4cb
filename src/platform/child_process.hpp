#pragma once
// Child processes, started from an argument vector (never through a shell).
//
// Every child starts in a process group of its own, with default signal dispositions and an empty
// signal mask, and with no descriptor of the parent beyond its three standard streams. kill()
// sends SIGKILL to that whole group, so helpers the child started go too; with end_group_at_exit the
// group also gets SIGKILL when the child ends by itself.

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/pipe.hpp"

namespace orlavo::platform {

enum class Stdio {
    inherit,    // the parent's own stream
    pipe,       // a new pipe whose other end the parent takes with take_stdin()/take_stdout()/...
    null_device // /dev/null
};

struct SpawnOptions {
    // A path, or with search_path a bare name looked up in this process's PATH (the child's
    // environment does not change where the program is found).
    std::filesystem::path program;
    bool search_path = false;
    // argv[1...]; argv[0] is `program` as given.
    std::vector<std::string> arguments;
    // The child's whole environment, exactly these variables; nothing means a copy of the parent's.
    std::optional<std::map<std::string, std::string>> environment;
    // Nothing means the parent's working folder.
    std::optional<std::filesystem::path> working_folder;
    Stdio stdin_mode = Stdio::inherit;
    Stdio stdout_mode = Stdio::inherit;
    Stdio stderr_mode = Stdio::inherit;
    // When the child has ended (by itself or when asked to), SIGKILL goes to its process group before
    // the child is reaped, so no helper it started outlives it. Never for a child that hands work on
    // to programs meant to stay (an opener starting a browser).
    bool end_group_at_exit = false;
};

// How a child ended. A child killed by a signal has code 128 + the signal's number (as shells
// report it), so it never looks like a clean exit.
struct ExitStatus {
    int code = 0;
    std::optional<int> signal;

    bool success() const { return code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

// One started child. Its methods may be called from any thread. Dropping it closes the parent's
// pipe ends and does not stop the child: a child still running then is reaped later, when it has
// exited, by a later spawn or drop, so it does not stay a zombie for long. A moved-from object
// holds no child: pid() is -1, the pipes are absent and every other operation fails with ECHILD.
class ChildProcess {
public:
    // Fails with the reason the program could not be started (ENOENT for a missing program or
    // working folder, EACCES, ...), or EINVAL for an argument or variable holding a NUL byte or a
    // variable name holding "=".
    static std::expected<ChildProcess, std::error_code> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&&) noexcept;
    // Assigning over a child would have to decide for it whether it is stopped; take it out and drop
    // or stop it instead.
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    int pid() const;

    // The parent's pipe end for a stream spawned with Stdio::pipe, handed over once.
    std::optional<PipeWriter> take_stdin();
    std::optional<PipeReader> take_stdout();
    std::optional<PipeReader> take_stderr();
    // Closes the held standard-input pipe, if still held here.
    void close_stdin();

    // Non-blocking: the exit status once the child has ended, nothing while it runs. After the first
    // report the same status is answered again.
    std::expected<std::optional<ExitStatus>, std::error_code> try_wait();
    // Blocks until the child ends.
    std::expected<ExitStatus, std::error_code> wait();
    // Blocks until the child ends or `timeout` passes (then nothing).
    std::expected<std::optional<ExitStatus>, std::error_code> wait_for(std::chrono::nanoseconds timeout);
    // SIGTERM to the child's process group (and to the child, should it have left the group), without
    // waiting: the child may clean up, or ignore it. Nothing is sent once the child has been reaped.
    std::expected<void, std::error_code> terminate();
    // SIGKILL to the child's process group (and to the child, should it have left the group), then
    // waits for it. The group is signalled even when the child itself has just ended, as long as it
    // has not been waited for; once its status has been reported, kill() only answers that status.
    std::expected<ExitStatus, std::error_code> kill();
    // The same with a bounded wait: nothing when the child has not ended within `timeout` (a process
    // stuck in the kernel does not die at once); it is then reaped by a later query or drop.
    std::expected<std::optional<ExitStatus>, std::error_code> kill_within(std::chrono::nanoseconds timeout);

private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orlavo::platform
