#include "framework/panic.hpp"
#include "main/app.hpp"
#include "updates/restart.hpp"

// The process ends through the framework's exit (the standard streams flushed, then _exit) instead of
// returning from main: detached threads (output readers, pollers) may still run, and static destructors
// must not run beneath them.
// A restart into an installed update replaces the process only here, once the application has let go of
// everything it held.
int main(int argc, char** argv) {
    int code = orlavo::main::run(argc, argv);
    orlavo::updates::run_pending_restart();
    orlavo::framework::exit_process(code);
}
