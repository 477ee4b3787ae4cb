/*
 * Ends the process after flushing the standard streams, skipping static teardown; one
 * function-local instance serves everyone.
 */
#include "platform/process_exit.hpp"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace orlavo::platform {

void RealProcessExit::exit(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

ProcessExit& real_process_exit() {
    static RealProcessExit exit;
    return exit;
}

}  // namespace orlavo::platform
