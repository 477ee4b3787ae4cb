#pragma once
// The window "main" once the start-up thread has built it: bringing it back, and the close button that
// only hides it.

#include "framework/app.hpp"

namespace orlavo::windows {

inline constexpr std::string_view kMainLabel = "main";

// Shows, unminimizes and focuses "main" when it exists, in that order; every failure is dropped.
void show_main_window(const framework::AppHandle& app);
// Window-event hook of "main" (event-loop thread): a close request hides the window instead; its
// destruction ends an open sign-in attempt without an outcome.
void on_main_window_event(const framework::Window& window, framework::WindowEvent& event);

}  // namespace orlavo::windows
