#pragma once
// Which backend a run uses: headless when ORLAVO_BACKEND=headless or when there is no display (neither
// DISPLAY nor WAYLAND_DISPLAY set), else GTK when it is built, else headless.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/backend.hpp"
#include "framework/types.hpp"

namespace orlavo::framework {

enum class BackendKind { headless, gtk };

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// Reads the process environment; an empty value counts as unset.
EnvironmentLookup environment_lookup();

// True when this build carries the GTK backend.
bool gtk_backend_built();

BackendKind choose_backend(const EnvironmentLookup& env, bool gtk_built = gtk_backend_built());

Result<std::shared_ptr<Backend>> make_backend(BackendKind kind);

// The GTK backend lives in a module beside the executable, loaded only when it is chosen, so that a headless
// run never loads the toolkit and its web engine.
inline constexpr std::string_view kGtkModuleFile = "liborlavo-gtk.so";
inline constexpr std::string_view kGtkModuleEntry = "orlavo_make_gtk_backend";
using GtkModuleEntry = void (*)(Result<std::shared_ptr<Backend>>* made);

}  // namespace orlavo::framework
