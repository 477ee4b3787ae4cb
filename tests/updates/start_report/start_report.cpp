// Stands in for the new version of the application after a restart: writes how this process started to
// $MARKER, namely its arguments, its open descriptors and its blocked and ignored signals (as /proc/self/status
// shows them). Kept small, since a test copies it as the installed package.

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <dirent.h>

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

}  // namespace

int main(int argc, char** argv) {
    const char* marker = std::getenv("MARKER");
    if (marker == nullptr) return 2;
    std::string text = "arguments:";
    for (int i = 1; i < argc; ++i) text += std::string(" ") + argv[i];
    text += "\ndescriptors: " + open_descriptors() + "\n";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:")) text += "blocked: " + line.substr(line.find_first_not_of(" \t", 7)) + "\n";
        if (line.starts_with("SigIgn:")) text += "ignored: " + line.substr(line.find_first_not_of(" \t", 7)) + "\n";
    }
    std::ofstream out(marker);
    out << text;
    return out ? 0 : 3;
}
