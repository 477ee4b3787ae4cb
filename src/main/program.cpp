#include "framework/panic.hpp"
#include "main/app.hpp"

// The process ends through the framework's exit (the standard streams flushed, then _exit) instead of
// returning from main: detached threads (output readers, pollers) may still run, and static destructors
// must not run beneath them.
int main(int argc, char** argv) { orlavo::framework::exit_process(orlavo::main::run(argc, argv)); }
