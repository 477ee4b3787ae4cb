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

#ifdef ORLAVO_HAVE_GTK
Result<std::shared_ptr<Backend>> make_gtk_backend();  // src/framework/gtk/
#endif

}  // namespace orlavo::framework
