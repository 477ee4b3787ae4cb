// Stands in for a running copy of the application: installs the bytes of the file named by its one argument
// over $APPIMAGE, then restarts into it the way the application does once its event loop has ended.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "updates/appimage_updater.hpp"
#include "updates/restart.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* appimage = std::getenv("APPIMAGE");
    orlavo::updates::UpdaterConfig config;
    if (appimage != nullptr) config.appimage = appimage;
    orlavo::updates::AppImageUpdater updater(config, {}, nullptr);
    if (auto installed = updater.install({}, bytes); !installed) {
        std::fprintf(stderr, "%s\n", installed.error().c_str());
        return 3;
    }
    orlavo::updates::request_restart(appimage, {"--restarted"});
    orlavo::updates::run_pending_restart();
    return 4;
}
