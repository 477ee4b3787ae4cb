#pragma once
// The sign-in state, registered empty at launch.

#include <atomic>
#include <cstdint>

namespace orlavo::oauth {

struct OAuth {
    std::atomic<std::uint64_t> next_attempt_id{0};
};

}  // namespace orlavo::oauth
