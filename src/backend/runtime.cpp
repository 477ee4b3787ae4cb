#include "backend/runtime.hpp"

namespace orlavo::backend {

std::string local_token(const Runtime& runtime) {
    std::lock_guard lock(runtime.token_mutex);
    return runtime.token;
}

}  // namespace orlavo::backend
