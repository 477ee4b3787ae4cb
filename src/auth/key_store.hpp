#pragma once
// Where the session key is kept between launches: an interface, so that the store can be driven with a
// holder that fails or stalls on purpose.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/async_runtime.hpp"

namespace orlavo::auth {

// The stored bytes (any length), none when no key is stored, or the holder's error text.
using KeyLoad = std::expected<std::optional<std::vector<std::uint8_t>>, std::string>;

class KeyStore {
public:
    virtual ~KeyStore() = default;
    // Either call may block; a cancelled token asks it to give up (it then fails).
    virtual KeyLoad load(const framework::CancelToken& cancel) = 0;
    virtual std::expected<void, std::string> save(std::span<const std::uint8_t> bytes,
                                                  const framework::CancelToken& cancel) = 0;
};

}  // namespace orlavo::auth
