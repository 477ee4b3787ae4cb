/*
 * Keeps one shared value per type under a mutex, stored as type-erased shared pointers that the
 * header's templates cast back. Also builds the error text for a type that is missing.
 */
#include "framework/state_registry.hpp"

#include <cxxabi.h>

#include <cstdlib>

namespace orlavo::framework {

std::string state_not_managed_error(std::string_view type_name) {
    return "state not managed: no value of type " + std::string(type_name) +
           " was registered with the application";
}

std::string readable_type_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // A failed demangle falls back to the raw implementation name; std::free accepts the null
    // pointer left in that case.
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    return name;
}

bool StateRegistry::insert(std::type_index type, std::shared_ptr<void> value) {
    // Because it is declared before the lock, a rejected value is destroyed after unlocking, so
    // its destructor can use the registry without deadlocking.
    std::shared_ptr<void> dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(type, value);
    if (!inserted) dropped = std::move(value);
    return inserted;
}

std::shared_ptr<void> StateRegistry::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(type);
    return it == values_.end() ? nullptr : it->second;
}

void StateRegistry::clear() {
    std::unordered_map<std::type_index, std::shared_ptr<void>> old;
    {
        std::lock_guard lock(mutex_);
        // The values are destroyed when old leaves scope, outside the lock, for the same reason.
        old.swap(values_);
    }
}

}  // namespace orlavo::framework
