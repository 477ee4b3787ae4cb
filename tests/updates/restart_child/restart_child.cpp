// Stands in for a running copy of the application: installs the bytes of the file named by its one argument
// over $APPIMAGE, then restarts into it the way the application does once its event loop has ended. Before that
// it takes on what the application carries by then: SIGPIPE ignored, a signal blocked, and descriptors that a
// library opened without close-on-exec.
//
//     updates_restart_child PACKAGE     install and restart (exit codes 2 to 4 when that fails)
//     updates_restart_child --restarted write how this process started to $MARKER: its open descriptors and
//                                       its ignored and blocked signals (as /proc/self/status shows them)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>

#include "platform/sigpipe.hpp"
#include "updates/appimage_updater.hpp"
#include "updates/restart.hpp"

namespace {

std::string open_descriptors() {
    std::set<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return "?";
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(folder)) found.insert(fd);
    }
    ::closedir(folder);
    std::string text;
    for (int fd : found) text += (text.empty() ? "" : " ") + std::to_string(fd);
    return text;
}

int report(const char* marker) {
    std::string text = "descriptors: " + open_descriptors() + "\n";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:")) text += "blocked: " + line.substr(line.find_first_not_of(" \t", 7)) + "\n";
        if (line.starts_with("SigIgn:")) text += "ignored: " + line.substr(line.find_first_not_of(" \t", 7)) + "\n";
    }
    std::ofstream out(marker);
    out << text;
    return out ? 0 : 5;
}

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
    if (std::string_view(argv[1]) == "--restarted") {
        const char* marker = std::getenv("MARKER");
        return marker != nullptr ? report(marker) : 2;
    }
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
