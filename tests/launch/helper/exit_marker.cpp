// Preloaded into a program by the launch tests: creates the file named by ORLAVO_TEST_EXIT_MARKER when the
// program runs its exit-time destructors (a return from main or exit() does; _exit does not).
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((destructor)) void leave_marker() {
    const char* path = std::getenv("ORLAVO_TEST_EXIT_MARKER");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) std::fclose(file);
}

}  // namespace
