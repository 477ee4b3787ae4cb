/*
 * Writes every embedded asset of the generated context to a file under the folder at the asset's
 * path; relative_path strips any root, so an absolute asset path cannot replace the folder. A
 * failure to create parent folders is ignored and shows up as a failed write, and the function
 * returns false at the first asset that cannot be loaded or written.
 */
#include "app_pages.hpp"

#include <fstream>

#include "framework/context.hpp"
#include "main/generated_context.hpp"

namespace orlavo::bench {

bool write_app_pages(const std::filesystem::path& folder) {
    const auto context = main::generated_context();
    for (const auto& asset : context.assets) {
        auto contents = framework::load_asset(context, asset.path);
        if (!contents) return false;
        auto path = folder / std::filesystem::path(asset.path).relative_path();
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out << *contents;
        if (!out) return false;
    }
    return true;
}

}  // namespace orlavo::bench
