#pragma once
// Managed state: one value per type, shared by every thread for the life of the application.

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "framework/types.hpp"

namespace orlavo::framework {

std::string state_not_managed_error(std::string_view type_name);
std::string readable_type_name(const std::type_info& type);

class StateRegistry {
public:
    // Registers the value; false when a value of the type is already there (the new value is dropped).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return insert(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }
    template <class T>
    bool manage(T value) {
        return manage<T>(std::make_shared<T>(std::move(value)));
    }

    // Null when no value of the type is registered.
    template <class T>
    std::shared_ptr<T> try_get() const {
        return std::static_pointer_cast<T>(find(typeid(T)));
    }
    // The value, or the state-not-managed error naming the type.
    template <class T>
    Result<std::shared_ptr<T>> get() const {
        if (auto value = try_get<T>()) return value;
        return std::unexpected(state_not_managed_error(readable_type_name(typeid(T))));
    }

    // Drops every value (at the end of the application, to break handle cycles).
    void clear();

private:
    bool insert(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> find(std::type_index type) const;

    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orlavo::framework
