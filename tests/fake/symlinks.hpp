#pragma once
// Whether symbolic links can be made in a folder. Tests of how links are treated skip themselves
// where they cannot: mingw-w64's std::filesystem makes none ("Function not implemented"), Wine
// 8.0's CreateSymbolicLinkW reports success and makes nothing, and Windows itself makes them only
// with developer mode or the privilege to.

#include <filesystem>
#include <system_error>

namespace veska::fake {

inline bool symlinks_work(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const auto link = folder / ".veska-link-probe";
    std::error_code error;
    fs::create_symlink(folder / ".veska-link-target", link, error);
    const bool made = !error && fs::is_symlink(fs::symlink_status(link, error)) && !error;
    fs::remove(link, error);
    return made;
}

inline constexpr const char* kNoSymlinks =
    "no symbolic links can be made here (mingw-w64's std::filesystem makes none, Wine 8.0's "
    "CreateSymbolicLinkW makes nothing, Windows needs developer mode)";

}  // namespace veska::fake
