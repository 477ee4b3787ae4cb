#pragma once
// Where the session key is kept between launches: an interface, so that the store can be driven with a
// holder that fails or stalls on purpose.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/async_runtime.hpp"

namespace orlavo::auth {

// Why a holder's call failed: the store's error text, or no answer at all (our own time-out ran out, or the
// call was given up or never ran), which says nothing about the store itself.
struct KeyStoreError {
    KeyStoreError(std::string text_in, bool unanswered_in = false)
        : text(std::move(text_in)), unanswered(unanswered_in) {}

    std::string text;
    bool unanswered = false;
};

// The stored bytes (any length), none when no key is stored, or the holder's error.
using KeyLoad = std::expected<std::optional<std::vector<std::uint8_t>>, KeyStoreError>;

class KeyStore {
public:
    virtual ~KeyStore() = default;
    // Either call may block; a cancelled token asks it to give up (it then fails).
    virtual KeyLoad load(const framework::CancelToken& cancel) = 0;
    virtual std::expected<void, KeyStoreError> save(std::span<const std::uint8_t> bytes,
                                                    const framework::CancelToken& cancel) = 0;
};

}  // namespace orlavo::auth
