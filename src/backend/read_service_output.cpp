#include "backend/read_service_output.hpp"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend/process_control.hpp"
#include "backend/runtime.hpp"
#include "framework/panic.hpp"
#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "util/utf8.hpp"

namespace orlavo::backend {

namespace {

struct ReaderCount {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
};

// Never destroyed: a detached reader may still finish while the process runs its exit handlers.
ReaderCount& reader_count() {
    static auto* count = new ReaderCount;
    return *count;
}

void count_reader(int delta) {
    auto& count = reader_count();
    std::lock_guard lock(count.mutex);
    count.running = delta > 0 ? count.running + 1 : count.running - 1;
    count.changed.notify_all();
}

void echo_line(std::string_view line) {
    std::string text = "[backend] ";
    text.append(line).append("\n");
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The stored service's exit state when the slot holds this reader's process and it ends within the wait.
std::optional<ExitState> wait_for_stored_exit(Runtime& runtime, std::uint32_t pid) {
    platform::Clock& clock = *runtime.clock;
    std::lock_guard lock(runtime.service_mutex);
    if (!runtime.service || static_cast<std::uint32_t>(runtime.service->child.pid()) != pid) return std::nullopt;
    const auto deadline = clock.steady_now() + kExitWait;
    ExitState state = try_wait_exit(runtime.service->child);
    while (!state.exited && clock.steady_now() < deadline) {
        clock.sleep_for(kExitPollInterval);
        state = try_wait_exit(runtime.service->child);
    }
    if (!state.exited) return std::nullopt;
    return state;
}

}  // namespace

void read_service_output(ReaderContext context) {
    // The pipe is drained to its end even after a line that is not UTF-8: closing it early would make the
    // service's next print fail. Such a line ends what the reader does with the output, though, as the end
    // of the output would: no echo and no announcement after it, and the waiting start wakes at once.
    platform::LineReader lines(std::move(context.output), kLongestServiceLine);
    bool heeding = true;
    for (;;) {
        auto line = lines.next_line();
        if (!line || !*line) break;
        if (!heeding) continue;
        std::string_view text = **line;
        if (lines.last_line_cut()) text = util::without_cut_character(text);
        if (!util::is_valid_utf8(text)) {
            heeding = false;
            context.ready.close();
            continue;
        }
        if (context.echo) echo_line(text);
        if (!lines.last_line_cut() && is_readiness_line(text, context.port)) context.ready.send();
    }
    lines.close();
    context.ready.close();

    auto runtime = context.app.try_state<Runtime>();
    if (!runtime || runtime->stopping.load() || runtime->switching.load()) return;
    auto exit = wait_for_stored_exit(*runtime, context.pid);
    if (!exit) return;

    auto service = context.app.try_state<telemetry::Telemetry>();
    if (!service) return;
    const char* reason = exit->code == 0 ? "clean" : "error";
    if (exit->code != 0) {
        telemetry::capture_error(*service, "backend_exited", {{"area", "backend"}, {"reason", reason}});
    }
    telemetry::capture(*service, "backend_exited", {{"reason", reason}});
}

bool start_service_reader(ReaderContext context) {
    auto held = std::make_shared<std::optional<ReaderContext>>(std::move(context));
    count_reader(+1);
    auto started = framework::spawn_thread("service-output", [held] {
        struct Finished {
            ~Finished() { count_reader(-1); }
        } finished;
        // The context, with its application handle, goes before the thread counts as finished.
        std::optional<ReaderContext> taken = std::move(*held);
        held->reset();
        if (taken) read_service_output(std::move(*taken));
    });
    if (!started) {
        held->reset();
        count_reader(-1);
        return false;
    }
    started->detach();
    return true;
}

std::size_t running_service_readers() {
    auto& count = reader_count();
    std::lock_guard lock(count.mutex);
    return count.running;
}

bool wait_for_service_readers(std::chrono::milliseconds timeout) {
    auto& count = reader_count();
    std::unique_lock lock(count.mutex);
    return count.changed.wait_for(lock, timeout, [&] { return count.running == 0; });
}

}  // namespace orlavo::backend
