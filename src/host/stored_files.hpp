#pragma once
// The page's stored texts and the ad blocker's marker in the data folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace veska::host {

// Replaces the file's whole content. The new bytes go to a temporary file beside it that is then
// renamed over it, so an interrupted write leaves the old content, never a partial one. Returns
// false on failure; callers ignore it.
bool write_text(const std::filesystem::path& path, std::string_view text);

// The file's bytes, or fallback when it cannot be read or is not valid UTF-8.
std::string read_text(const std::filesystem::path& path, std::string_view fallback);

// A file or folder of that name counts as present.
bool marker_present(const std::filesystem::path& path);

// Off writes "off" into the marker; on removes it. Failures are ignored.
void set_marker(const std::filesystem::path& path, bool off);

}  // namespace veska::host
