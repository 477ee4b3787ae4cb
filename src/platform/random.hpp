#pragma once
// Random bytes from the kernel, injectable. A failure to get them is a system fault, never a
// silent fallback: fill() throws std::system_error.

#include <cstddef>
#include <span>

namespace orlavo::platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills every byte of `bytes`.
    virtual void fill(std::span<std::byte> bytes) = 0;
};

// getrandom(2) from the kernel's cryptographic pool.
class SystemRandom final : public RandomSource {
public:
    void fill(std::span<std::byte> bytes) override;
};

// The process's one real source.
RandomSource& system_random();

}  // namespace orlavo::platform
