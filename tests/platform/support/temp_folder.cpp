/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp, which fills in the
 * XXXXXX in place, and removes it with all its contents on destruction; put_file writes one whole
 * file.
 */
#include "platform/support/temp_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orlavo::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlavo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws; owner access to the folder itself is
    // restored before everything is removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void put_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace orlavo::testing
