#include "backend/start_service.hpp"

namespace orlavo::backend {

framework::Result<void> start_service(const framework::AppHandle&, std::optional<std::string>) {
    return std::unexpected(std::string("The local service did not start. Check the ports and Python environment."));
}

}  // namespace orlavo::backend
