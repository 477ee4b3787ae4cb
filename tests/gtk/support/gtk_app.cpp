/*
 * Runs test applications on the real GTK backend. The constructor posts one job to a single
 * long-lived toolkit thread. That job creates the backend on the shared Xvfb display, builds the
 * application, reports through a promise and then runs the event loop. The test thread reads the
 * promise, drives the application through its handle and polls scripts with value and wait_for.
 * The destructor asks the loop to exit and watches the shared done flag. Helpers beside it write
 * images as PNG files and grab the screen with ImageMagick tools.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/gtk_app.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <vector>

#include "gtk/support/xvfb.hpp"
#include "platform/child_process.hpp"

namespace orlavo::gtk_testing {

// Decided at compile time from the __SANITIZE_THREAD__ macro.
bool thread_sanitizer() {
#if defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

namespace {

// GTK and WebKit stay bound to the first thread that used them, so every application of the process runs on
// one thread that lives as long as the process (it is left blocked at exit, never joined).
class ToolkitThread {
public:
    static void run(std::function<void()> job) {
        // Created on first use and never deleted, so its detached thread keeps running until the
        // process ends.
        static auto* thread = new ToolkitThread();
        {
            std::lock_guard lock(thread->mutex_);
            thread->jobs_.push_back(std::move(job));
        }
        thread->wake_.notify_one();
    }

private:
    // Jobs run in the order they were posted, one at a time; a job that runs an event loop holds
    // the thread until that loop ends, so a later application only starts after the earlier one
    // has finished.
    ToolkitThread() {
        std::thread([this] {
            while (true) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex_);
                    // The predicate guards against spurious wakeups; the job is moved out under
                    // the lock and run after the lock is released, so run() can post new jobs
                    // while a job is running.
                    wake_.wait(lock, [this] { return !jobs_.empty(); });
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
                job();
            }
        }).detach();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace

// On any failure, failure_ holds the reason and handle_ stays empty, so callers must check
// failure() before using app() or backend().
GtkApp::GtkApp(framework::Context context, Configure configure) {
    std::string error;
    const Xvfb* server = Xvfb::shared(&error);
    if (server == nullptr) {
        failure_ = error;
        return;
    }
    // The promise is shared with the job, so the job can still set it after a 30 s timeout has
    // made the constructor give up.
    auto started = std::make_shared<std::promise<std::string>>();
    auto ready = started->get_future();
    ToolkitThread::run([this, started, done = done_, display = server->display(), context = std::move(context),
                         configure = std::move(configure)]() mutable {
        framework::gtk::GtkBackendOptions options;
        options.display = display;
        options.ephemeral = true;
        auto backend = framework::gtk::GtkBackend::create(options);
        if (!backend) {
            started->set_value(backend.error());
            done->store(true);
            return;
        }
        backend_ = *backend;
        framework::Builder builder;
        // Termination signals are left to the test process, and shutdown gets a 2 s budget;
        // configure runs after these defaults, so it can override them.
        builder.backend(backend_).handle_termination_signals(false).shutdown_budget(2s);
        if (configure) configure(builder);
        auto app = builder.build(std::move(context));
        if (!app) {
            started->set_value("build failed: " + app.error());
            done->store(true);
            return;
        }
        handle_ = app->handle();
        // An empty string means success, and it is sent before run(), which blocks; the check
        // below confirms that the loop has actually started.
        started->set_value("");
        app->run();
        done->store(true);
    });
    if (ready.wait_for(30s) != std::future_status::ready) {
        failure_ = "the application did not start";
        return;
    }
    failure_ = ready.get();
    // The loop is running once a closure posted to it has run.
    if (failure_.empty() && !handle_.run_on_main_thread_sync([] {}, 10s)) failure_ = "the event loop did not start";
}

// Waits at most 15 s, checking done_ every 10 ms, then drops the handle whether or not the loop
// has ended.
GtkApp::~GtkApp() {
    if (handle_) handle_.exit(0);
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!done_->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    handle_ = {};
}

// Each try may take up to 5 s, so the call can overrun timeout by about that much; after the
// deadline it returns the last result, which is an error or null.
framework::Result<framework::Json> GtkApp::value(const std::string& label, const std::string& script,
                                                 std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    framework::Result<framework::Json> last = std::unexpected(std::string("no answer"));
    while (std::chrono::steady_clock::now() < deadline) {
        last = backend_->evaluate(label, script, 5s);
        if (last && !last->is_null()) return last;
        std::this_thread::sleep_for(25ms);
    }
    return last;
}

bool GtkApp::wait_for(const std::string& label, const std::string& script, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto answer = backend_->evaluate(label, script, 5s);
        // An error or any answer other than true means another try after 25 ms.
        if (answer && *answer == true) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

namespace {

// All three standard streams go to the null device; a child still running after 30 s is killed,
// and only a successful exit counts as true.
bool run_tool(const std::string& program, std::vector<std::string> arguments,
              std::optional<std::map<std::string, std::string>> environment = std::nullopt) {
    platform::SpawnOptions options;
    options.program = program;
    options.search_path = true;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return false;
    auto status = child->wait_for(std::chrono::seconds(30));
    if (!status || !*status) {
        (void)child->kill();
        return false;
    }
    return (*status)->success();
}

}  // namespace

// The pixels are written as a headerless ".rgba" file beside path; convert needs -size and -depth
// 8 to read it, for example "640x400" for an image of 1,024,000 bytes.
bool write_png(const framework::Image& image, const std::string& path) {
    std::string raw = path + ".rgba";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
        if (!out) return false;
    }
    bool ok = run_tool("convert", {"-size", std::to_string(image.width) + "x" + std::to_string(image.height), "-depth",
                                   "8", "rgba:" + raw, path});
    // The raw file is removed once convert has run, whether or not it succeeded.
    std::remove(raw.c_str());
    return ok;
}

// With fewer than 8 bytes (two pixels) there is nothing to compare; a trailing partial pixel is
// ignored because of the i + 3 bound.
bool has_detail(const framework::Image& image) {
    if (image.rgba.size() < 8) return false;
    // Compares each 4-byte pixel from the second one onward with the first pixel; a 2x1 image of
    // two identical pixels gives false.
    for (std::size_t i = 4; i + 3 < image.rgba.size(); i += 4) {
        if (!std::equal(image.rgba.begin() + static_cast<std::ptrdiff_t>(i), image.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        image.rgba.begin())) {
            return true;
        }
    }
    return false;
}

// Grabs the root window of the given display, which covers the whole screen.
bool grab_screen(const std::string& display, const std::string& path) {
    return run_tool("import", {"-display", display, "-window", "root", path});
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK
