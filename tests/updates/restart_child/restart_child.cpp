// Stands in for a running copy of the application: installs the bytes of the file named by its one argument
// over $APPIMAGE, then restarts into it the way the application does once its event loop has ended. Before the
// restart it takes on what the application carries by then: SIGPIPE ignored, a signal blocked, and descriptors
// that a library opened without close-on-exec.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <pthread.h>

#include "platform/sigpipe.hpp"
#include "updates/appimage_updater.hpp"
#include "updates/restart.hpp"

namespace {

void carry_what_the_application_carries() {
    orlavo::platform::ignore_sigpipe();
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    for (const char* path : {"/proc/meminfo", "/dev/urandom"}) (void)::open(path, O_RDONLY);
}

}  // namespace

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
    carry_what_the_application_carries();
    orlavo::updates::request_restart(appimage, {"--restarted"});
    orlavo::updates::run_pending_restart();
    return 4;
}
