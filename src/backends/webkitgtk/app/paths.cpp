/*
 * Derives the extension directory from the running executable's link in /proc, with the build
 * directory as fallback if unreadable.
 */
#include "backends/webkitgtk/app/paths.hpp"

#include <filesystem>
#include <system_error>

namespace veska::webkitgtk {

std::string web_extensions_directory() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return VESKA_WEB_EXTENSIONS_BUILD_DIR;
    const auto bin = program.parent_path();
    // Compares file identity, not spelling; a missing build directory gives false, which selects
    // the installed path.
    if (std::filesystem::equivalent(bin, VESKA_PROGRAM_BUILD_DIR, error)) {
        return VESKA_WEB_EXTENSIONS_BUILD_DIR;
    }
    return (bin / VESKA_WEB_EXTENSIONS_FROM_BIN).lexically_normal().string();
}

}  // namespace veska::webkitgtk
