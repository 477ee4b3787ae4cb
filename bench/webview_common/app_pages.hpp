#pragma once
// The application's embedded pages (the splash and its assets) written out as files, so that a bare reference
// can show the very same bytes from a folder of its own.

#include <filesystem>

namespace orlavo::bench {

// Writes every embedded asset under `folder` at its path; false when one cannot be read or written.
bool write_app_pages(const std::filesystem::path& folder);

}  // namespace orlavo::bench
