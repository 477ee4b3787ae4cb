/*
 * Sets SIGPIPE's disposition to ignore, with no flags and an empty handler mask.
 */
#include "platform/sigpipe.hpp"

#include <csignal>

namespace orlavo::platform {

void ignore_sigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace orlavo::platform
