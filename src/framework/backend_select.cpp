/*
 * Picks and builds the run's backend: environment_lookup wraps getenv, choose_backend applies the
 * header's rule to such a lookup, and make_backend turns the chosen kind into a Backend. The GTK
 * kind comes from the module beside the executable, whose entry point fills a result; the headless
 * kind is built in place from its environment options.
 */
#include "framework/backend_select.hpp"

#include <cstdlib>

#include "framework/headless/headless_backend.hpp"
#include "platform/files.hpp"
#include "platform/shared_module.hpp"

namespace orlavo::framework {

EnvironmentLookup environment_lookup() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        // An empty value is folded into nullopt, so DISPLAY= counts as an unset DISPLAY in
        // choose_backend.
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
}

// The GTK backend's build defines ORLAVO_HAVE_GTK for this library and builds the module.
bool gtk_backend_built() {
#ifdef ORLAVO_HAVE_GTK
    return true;
#else
    return false;
#endif
}

BackendKind choose_backend(const EnvironmentLookup& env, bool gtk_built) {
    // Compares the whole optional: an unset variable or any other value ("gtk", "Headless") falls
    // through to the display test.
    if (env("ORLAVO_BACKEND") == std::optional<std::string>("headless")) return BackendKind::headless;
    if (!env("DISPLAY") && !env("WAYLAND_DISPLAY")) return BackendKind::headless;
    return gtk_built ? BackendKind::gtk : BackendKind::headless;
}

Result<std::shared_ptr<Backend>> make_backend(BackendKind kind) {
    if (kind == BackendKind::gtk) {
#ifdef ORLAVO_HAVE_GTK
        auto folder = platform::executable_folder();
        if (!folder) return std::unexpected("cannot find the executable's folder: " + folder.error().message());
        auto module = platform::SharedModule::open(*folder / kGtkModuleFile);
        if (!module) return std::unexpected("the GTK backend is not available: " + module.error());
        auto entry = module->symbol(kGtkModuleEntry);
        if (!entry) return std::unexpected("the GTK backend is not available: " + entry.error());
        // Preset to an error, so an entry point that returns without writing still yields a
        // failure.
        Result<std::shared_ptr<Backend>> made = std::unexpected(std::string("the GTK backend made nothing"));
        reinterpret_cast<GtkModuleEntry>(*entry)(&made);
        return made;
#else
        return std::unexpected(std::string("the GTK backend is not part of this build"));
#endif
    }
    return std::shared_ptr<Backend>(std::make_shared<headless::HeadlessBackend>(headless::HeadlessOptions::from_environment()));
}

}  // namespace orlavo::framework
