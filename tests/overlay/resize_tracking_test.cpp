// Resizing the overlay with the mouse on the headless backend (its pointer state set by the test): the guides
// while the button is held, the snap on release, Alt, and the saving of the rect once the window is quiet.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/pointer_state.hpp"
#include "overlay/support/overlay_world.hpp"
#include "overlay/support/stepped_clock.hpp"
#include "overlay_resize/guides_state.hpp"
#include "overlay_resize/guides_window.hpp"
#include "overlay_resize/resize_tracking.hpp"
#include "overlay_resize/saved_geometry.hpp"
#include "overlay_resize/window_geometry.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::overlay_resize {
namespace {

using framework::PointerState;
using framework::WindowEvent;
using namespace std::chrono_literals;
using framework::headless::HeadlessBackend;

constexpr Rect kTira{570, 820, 780, 156};  // the tira preset on a 1920 x 1040 work area
constexpr Rect kArea{0, 0, 1920, 1040};
// The top edge dragged up and the right edge out, to about the ventana size.
constexpr Rect kNearVentana{570, 646, 900, 330};
// Ventana with the left and bottom edges where the drag left them.
constexpr Rect kVentanaSnapped{570, 650, 900, 326};

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// An overlay whose moves and resizes the toolkit reports through the window-event hook that the application
// installs, and whose state saves on the test's clock.
struct Hooked {
    Rect at;
    platform::Clock& clock;
};

// A pipe in the place of the atomic writer's temporary file, kept full, so that a write of the saved geometry
// stays stuck in the middle, as on a slow disk, until the test reads the pipe out.
class StalledWrite {
public:
    explicit StalledWrite(std::filesystem::path path) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        filler_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_TRUE(reader_ >= 0 && filler_ >= 0);
        const std::string spaces(4096, ' ');
        for (ssize_t n; (n = ::write(filler_, spaces.data(), spaces.size())) > 0;) filled_ += static_cast<std::size_t>(n);
    }
    ~StalledWrite() {
        (void)release();
        ::close(filler_);
        ::close(reader_);
        std::filesystem::remove(path_);
    }

    // True once a writer besides the test holds the pipe open: a save is writing into it.
    bool writer_inside() const { return writers() > 1; }
    // Reads the pipe out until that writer has let go; what it wrote.
    std::string release() {
        std::string read;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        char buffer[8192];
        for (;;) {
            // Asked before the pipe is read: a writer gone by then has left all it wrote in the pipe.
            const bool inside = writer_inside();
            for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
            if (!inside || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(2ms);
        }
        const std::size_t filler = std::min(filled_, read.size());
        filled_ -= filler;
        return read.substr(filler);
    }

private:
    // Descriptors of this process open on the pipe: the test's own filler and any writer's.
    int writers() const {
        int count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator fd("/proc/self/fd", error), end; !error && fd != end;
             fd.increment(error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(fd->path(), ignored) == path_) ++count;
        }
        return count - 1;  // the reader
    }

    std::filesystem::path path_;
    int reader_ = -1;
    int filler_ = -1;
    std::size_t filled_ = 0;  // filler bytes not yet read out
};

class ResizeWorld {
public:
    // Without `hooked` the overlay is the tira, and the test hands each change to the tracking itself.
    explicit ResizeWorld(std::optional<Hooked> hooked = std::nullopt)
        : world_({.overlay = hooked ? std::nullopt : std::optional<Rect>(kTira)}) {
        world_.app().shell().data_dir = folder_.path();
        state_ = std::make_shared<ResizeState>();
        state_->last = hooked ? hooked->at : kTira;
        if (hooked) {
            state_->clock = &hooked->clock;
            const Rect& r = hooked->at;
            auto built = app().window_builder("overlay", testing::kOverlayPage)
                             .position(r.x, r.y)
                             .inner_size(r.w, r.h)
                             .on_window_event([state = state_](const framework::Window& overlay, WindowEvent& event) {
                                 windows::on_overlay_window_event(overlay.app(), state, overlay, event);
                             })
                             .build();
            EXPECT_TRUE(built.has_value());
            EXPECT_TRUE(backend().sync().has_value());
        }
        EXPECT_TRUE(create_guides_window(app()).has_value());
        overlay_ = *app().get_window("overlay");
    }
    ~ResizeWorld() {
        // No tracking thread outlives the test.
        backend().set_pointer_state({});
        EXPECT_TRUE(HeadlessBackend::wait_until([this] { return drag() == kDragIdle; }));
        EXPECT_TRUE(HeadlessBackend::wait_until([this] { return !writer_running(); }));
    }

    const framework::AppHandle& app() { return world_.app().app(); }
    HeadlessBackend& backend() { return world_.backend(); }
    std::shared_ptr<ResizeState>& state() { return state_; }
    std::filesystem::path saved_file() const { return folder_.path() / kSavedGeometryFile; }

    void press(PointerState pointer) { backend().set_pointer_state(pointer); }
    // The window takes the rect, then reports it as the toolkit would.
    void change_to(const Rect& rect, bool is_resize = true) {
        apply_rect(overlay_, rect);
        on_loop([&] { on_overlay_geometry_changed(state_, overlay_, is_resize); });
    }
    void tick() {
        on_loop([&] { on_poll_tick(state_, overlay_); });
    }
    void on_loop(const std::function<void()>& closure) {
        EXPECT_TRUE(app().run_on_main_thread_sync(closure).has_value());
        EXPECT_TRUE(backend().sync().has_value());
    }
    std::optional<Rect> overlay_rect() {
        EXPECT_TRUE(backend().sync().has_value());
        return logical_outer_rect(overlay_);
    }
    framework::headless::WindowSnapshot guides() { return *backend().window(kGuidesLabel); }
    std::string last_guides_script() {
        auto scripts = guides().scripts;
        return scripts.empty() ? std::string() : scripts.back().source;
    }
    std::uint8_t drag() {
        std::lock_guard lock(state_->mutex);
        return state_->drag;
    }
    std::optional<Rect> last() {
        std::lock_guard lock(state_->mutex);
        return state_->last;
    }
    bool writer_running() {
        std::lock_guard lock(state_->mutex);
        return state_->writer_running;
    }
    std::uint64_t writers_started() {
        std::lock_guard lock(state_->mutex);
        return state_->writers_started;
    }
    // The toolkit reports a move or a resize of the overlay (physical pixels; the monitor's scale is 1).
    bool fire(const WindowEvent& event) {
        return backend().fire_window_event("overlay", event).has_value() && backend().sync().has_value();
    }
    bool saved(const Rect& rect) {
        return HeadlessBackend::wait_until([&] { return read_text(saved_file()) == format_saved_geometry(rect); });
    }

private:
    testing::ScratchFolder folder_;
    testing::OverlayWorld world_;
    std::shared_ptr<ResizeState> state_;
    framework::Window overlay_;
};

TEST(ResizeTracking, ReleasingTheButtonSnapsToTheTargetShapeAndSavesIt) {
    ResizeWorld world;
    world.press({.left_button = true});
    world.change_to(kNearVentana);

    const auto guides = world.guides();
    EXPECT_TRUE(guides.visible);
    EXPECT_EQ(guides.position, (framework::PhysicalPosition{0, 0}));
    EXPECT_EQ(guides.size, (framework::PhysicalSize{1920, 1040}));
    const std::string render = world.last_guides_script();
    EXPECT_TRUE(render.starts_with("window.renderGuides && window.renderGuides({")) << render;
    EXPECT_NE(render.find(R"("snap":"ventana")"), std::string::npos) << render;
    EXPECT_NE(render.find(R"("title":"Release to make it Window")"), std::string::npos) << render;
    EXPECT_EQ(world.last(), kTira) << "a resize start records nothing";

    world.press({});
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return world.drag() == kDragIdle; }));
    EXPECT_EQ(world.overlay_rect(), kVentanaSnapped);
    EXPECT_FALSE(world.guides().visible);
    EXPECT_EQ(world.last_guides_script(), kClearGuidesScript);
    EXPECT_TRUE(world.saved(kVentanaSnapped)) << read_text(world.saved_file());
}

TEST(ResizeTracking, AltDuringTheResizeDropsTheTargetAndKeepsTheSizeOnRelease) {
    ResizeWorld world;
    world.press({.left_button = true});
    world.change_to(kNearVentana);
    ASSERT_NE(world.last_guides_script().find(R"("snap":"ventana")"), std::string::npos);

    world.press({.left_button = true, .alt = true});
    ASSERT_TRUE(HeadlessBackend::wait_until([&] {
        return world.last_guides_script().find(R"("snap":null)") != std::string::npos;
    })) << world.last_guides_script();
    const std::string render = world.last_guides_script();
    EXPECT_NE(render.find(R"("sub":["Release ","Alt"," to snap to a shape"])"), std::string::npos) << render;
    EXPECT_NE(render.find(R"("title":"Stays at your size")"), std::string::npos) << render;

    world.press({.alt = true});
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return world.drag() == kDragIdle; }));
    EXPECT_EQ(world.overlay_rect(), kNearVentana);
    EXPECT_TRUE(world.saved(kNearVentana));
}

TEST(ResizeTracking, TheReleaseTickDecidesByThePointerAtThatMoment) {
    struct Case {
        const char* name;
        std::uint8_t drag;      // before the tick
        PointerState pointer;   // at the tick
        Rect now;               // the overlay's rect at the tick
        Rect overlay_after;
        std::optional<Rect> last_after;
        std::uint8_t drag_after;
    };
    const Case cases[] = {
        {"snaps", kDragAltUp, {}, kNearVentana, kVentanaSnapped, kVentanaSnapped, kDragIdle},
        {"Alt held at release", kDragAltUp, {.alt = true}, kNearVentana, kNearVentana, kNearVentana, kDragIdle},
        {"no shape near", kDragAltUp, {}, {300, 100, 1300, 800}, {300, 100, 1300, 800}, Rect{300, 100, 1300, 800},
         kDragIdle},
        {"pressed again: still resizing", kDragAltUp, {.left_button = true}, kNearVentana, kNearVentana, kTira,
         kDragAltUp},
        {"no resize in progress", kDragIdle, {}, kNearVentana, kNearVentana, kTira, kDragIdle},
    };
    for (const auto& c : cases) {
        ResizeWorld world;
        apply_rect(*world.app().get_window("overlay"), c.now);
        {
            std::lock_guard lock(world.state()->mutex);
            world.state()->start = kTira;
            world.state()->area = kArea;
            world.state()->drag = c.drag;
        }
        world.press(c.pointer);
        world.tick();
        EXPECT_EQ(world.drag(), c.drag_after) << c.name;
        EXPECT_EQ(world.overlay_rect(), c.overlay_after) << c.name;
        EXPECT_EQ(world.last(), c.last_after) << c.name;
    }
}

TEST(ResizeTracking, OnlyASizeChangeOverHalfAPixelWithTheButtonDownStartsAResize) {
    struct Case {
        const char* name;
        double width_before;  // the recorded rect's width; the window's is 900
        bool is_resize;
        PointerState pointer;
        bool starts;
    };
    const Case cases[] = {
        {"0.5 narrower", 899.5, true, {.left_button = true}, false},
        {"0.51 narrower", 899.49, true, {.left_button = true}, true},
        {"a move", 700, false, {.left_button = true}, false},
        {"button up", 700, true, {}, false},
    };
    for (const auto& c : cases) {
        ResizeWorld world;
        const Rect now{570, 646, 900, 330};
        apply_rect(*world.app().get_window("overlay"), now);
        {
            std::lock_guard lock(world.state()->mutex);
            world.state()->last = Rect{now.x, now.y, c.width_before, now.h};
        }
        world.press(c.pointer);
        world.on_loop([&] { on_overlay_geometry_changed(world.state(), *world.app().get_window("overlay"), c.is_resize); });
        EXPECT_EQ(world.drag() != kDragIdle, c.starts) << c.name;
        EXPECT_EQ(world.guides().visible, c.starts) << c.name;
        // Without a resize the rect is recorded for saving.
        EXPECT_EQ(world.last(), c.starts ? std::optional<Rect>(Rect{now.x, now.y, c.width_before, now.h}) : now)
            << c.name;
        world.press({});
    }
}

TEST(ResizeTracking, AMoveIsSavedHalfASecondLater) {
    ResizeWorld world;
    world.change_to({200, 300, 780, 156}, /*is_resize=*/false);
    EXPECT_TRUE(world.saved({200, 300, 780, 156}));
}

TEST(ResizeTracking, TheGuidesWindowIsClickThroughAndNeverTakesTheFocus) {
    ResizeWorld world;
    const auto guides = world.guides();
    EXPECT_TRUE(guides.ignore_cursor_events);
    EXPECT_FALSE(guides.visible);
    EXPECT_FALSE(guides.options.focusable);
    EXPECT_FALSE(guides.options.focused);
    EXPECT_EQ(guides.url, "orlavo://localhost/guides.html");
    // Only the embedded pages' origin loads there.
    EXPECT_FALSE(world.backend().navigate(std::string(kGuidesLabel), "http://localhost:8080/guides.html").value_or(true));
    EXPECT_FALSE(world.backend().navigate(std::string(kGuidesLabel), "https://localhost/x").value_or(true));
}

TEST(GeometrySaving, ABurstOfEventsKeepsOneWriterThatWritesTheLastRect500MsAfterTheLastEvent) {
    ResizeWorld world;
    testing::SteppedClock clock;
    world.state()->clock = &clock;
    Rect rect{0, 0, 800, 200};
    // Ten seconds of a move at 60 events a second.
    for (int i = 0; i < 600; ++i) {
        // The writer reads the time before it sleeps: time moved on in between would lengthen its sleep.
        if (i > 0) {
            ASSERT_TRUE(clock.wait_for_sleepers(1));
        }
        clock.advance(std::chrono::milliseconds(16));
        rect.x = i;
        std::lock_guard lock(world.state()->mutex);
        save_geometry(world.state(), world.app(), rect);
    }
    EXPECT_EQ(world.state()->writers_started, 1u);
    clock.advance(std::chrono::milliseconds(499));
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(std::filesystem::exists(world.saved_file()));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(world.saved(rect)) << read_text(world.saved_file());
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
    world.state()->clock = &platform::system_clock();
}

TEST(GeometrySaving, NothingIsWrittenWhileAResizeIsInProgress) {
    ResizeWorld world;
    testing::SteppedClock clock;
    world.state()->clock = &clock;
    {
        std::lock_guard lock(world.state()->mutex);
        world.state()->drag = kDragAltUp;
        save_geometry(world.state(), world.app(), {1, 2, 800, 200});
    }
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
    EXPECT_FALSE(std::filesystem::exists(world.saved_file()));
    {
        std::lock_guard lock(world.state()->mutex);
        world.state()->drag = kDragIdle;
        save_geometry(world.state(), world.app(), {3, 4, 800, 200});
    }
    EXPECT_EQ(world.state()->writers_started, 2u);
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(world.saved({3, 4, 800, 200}));
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
    world.state()->clock = &platform::system_clock();
}

// A write syncs the disk twice; the event loop, which takes the state's lock at every move, must not wait for it.
TEST(GeometrySaving, AMoveDuringASlowWriteIsHandledAtOnceAndTheNewerRectIsWrittenLast) {
    testing::SteppedClock clock;
    const Rect first{200, 300, 780, 156};
    const Rect second{250, 350, 780, 156};
    ResizeWorld world(Hooked{kTira, clock});
    StalledWrite stalled(world.saved_file().string() + ".tmp");

    ASSERT_TRUE(world.fire(WindowEvent::moved_to({200, 300})));
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(kSaveQuietPeriod);
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return stalled.writer_inside(); }));

    // The next move, while the first rect is still being written (read out only afterwards).
    const bool handled = world.fire(WindowEvent::moved_to({250, 350}));
    EXPECT_EQ(stalled.release(), format_saved_geometry(first));
    EXPECT_TRUE(handled) << "the move waited for the write";
    EXPECT_TRUE(world.backend().sync().has_value());
    EXPECT_EQ(world.last(), second);

    // The same writer goes on to the newer rect once it is due; no second writer could overtake it.
    std::filesystem::remove(world.saved_file().string() + ".tmp");
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(kSaveQuietPeriod);
    EXPECT_TRUE(world.saved(second)) << read_text(world.saved_file());
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
    EXPECT_EQ(world.writers_started(), 1u);
}

// The toolkit's events reach the tracking through the hook that the application puts on the overlay.
TEST(OverlayWindowEvents, AMoveIsOnlySavedOnceTheWindowHasBeenQuietForHalfASecond) {
    testing::SteppedClock clock;
    ResizeWorld world(Hooked{kTira, clock});
    world.press({.left_button = true});  // held on the page's drag area
    ASSERT_TRUE(world.fire(WindowEvent::moved_to({200, 300})));
    EXPECT_EQ(world.drag(), kDragIdle);
    EXPECT_FALSE(world.guides().visible);
    EXPECT_EQ(world.last(), (Rect{200, 300, 780, 156}));

    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(kSaveQuietPeriod - 1ms);
    EXPECT_FALSE(std::filesystem::exists(world.saved_file()));
    clock.advance(1ms);
    EXPECT_TRUE(world.saved({200, 300, 780, 156})) << read_text(world.saved_file());
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
}

TEST(OverlayWindowEvents, AResizeByTheMouseShowsTheGuidesAndOnlyTheSnappedRectIsSaved) {
    testing::SteppedClock clock;
    ResizeWorld world(Hooked{{100, 100, 780, 156}, clock});
    world.press({.left_button = true});
    // The bottom-right corner dragged out to about the ventana size.
    ASSERT_TRUE(world.fire(WindowEvent::resized_to({900, 330})));
    EXPECT_NE(world.drag(), kDragIdle);
    EXPECT_TRUE(world.guides().visible);
    EXPECT_NE(world.last_guides_script().find(R"("snap":"ventana")"), std::string::npos) << world.last_guides_script();
    EXPECT_EQ(world.last(), (Rect{100, 100, 780, 156})) << "nothing is recorded while resizing";

    // The tracking thread's next poll finds the button released.
    world.press({});
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(kPollInterval);
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return world.drag() == kDragIdle; }));
    EXPECT_EQ(world.overlay_rect(), (Rect{100, 100, 900, 326}));
    EXPECT_FALSE(world.guides().visible);

    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(std::filesystem::exists(world.saved_file()));
    clock.advance(kSaveQuietPeriod);
    EXPECT_TRUE(world.saved({100, 100, 900, 326})) << read_text(world.saved_file());
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return !world.writer_running(); }));
    EXPECT_EQ(world.writers_started(), 1u);
}

TEST(GuidesState, TitleAndHintFollowTheTargetAndAltInBothLanguages) {
    struct Case {
        Rect now;
        bool alt;
        bool english;
        framework::Json snap, title, sub;
    };
    const Case cases[] = {
        {kNearVentana, false, false, "ventana", "Suelta y queda como Ventana", {"Mantén ", "Alt", " para no ajustarlo"}},
        {kNearVentana, false, true, "ventana", "Release to make it Window", {"Hold ", "Alt", " to keep your size"}},
        {kNearVentana, true, false, nullptr, "Queda a tu medida", {"Suelta ", "Alt", " para que se ajuste a una forma"}},
        {{300, 100, 1300, 800}, false, false, nullptr, "Queda a tu medida",
         {"Lleva el borde a una guía para ajustarlo a esa forma", "", ""}},
        {{300, 100, 1300, 800}, false, true, nullptr, "Stays at your size",
         {"Bring the edge to a guide to snap to that shape", "", ""}},
    };
    for (const auto& c : cases) {
        const auto state = guides_state(kTira, c.now, kArea, c.alt, c.english);
        EXPECT_EQ(state["snap"], c.snap) << state.dump();
        EXPECT_EQ(state["title"], c.title) << state.dump();
        EXPECT_EQ(state["sub"], c.sub) << state.dump();
    }
    // The drag from the tira moved the top and right edges: the bottom and left stay.
    const auto state = guides_state(kTira, kNearVentana, {0, 40, 1920, 1040}, false, true);
    EXPECT_EQ(state["anchor"], (framework::Json{{"bottom", true}, {"right", false}}));
    EXPECT_EQ(state["window"], (framework::Json{{"x", 570}, {"y", 606}, {"w", 900}, {"h", 330}}));
    ASSERT_EQ(state["ghosts"].size(), 3u);
    EXPECT_EQ(state["ghosts"][1]["key"], "ventana");
    EXPECT_EQ(state["ghosts"][1]["label"], "Window");
    EXPECT_EQ(state["ghosts"][1]["hint"], "the usual one");
}

}  // namespace
}  // namespace orlavo::overlay_resize
