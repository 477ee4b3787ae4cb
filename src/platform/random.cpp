/*
 * Fills buffers from getrandom, with one process-wide instance.
 */
#include "platform/random.hpp"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace orlavo::platform {

void SystemRandom::fill(std::span<std::byte> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // getrandom may return fewer bytes than asked, so each pass continues from done; EINTR
        // retries the same remainder.
        ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        done += static_cast<std::size_t>(got);
    }
}

RandomSource& system_random() {
    static SystemRandom source;
    return source;
}

}  // namespace orlavo::platform
