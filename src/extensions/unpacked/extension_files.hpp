#pragma once
// The files of one unpacked extension. Everything is read from inside its folder only: a path
// that leaves it, directly or through a symbolic link, is refused. Sizes are bounded, so that a
// folder cannot make the program read without end or hold more than a page's share of memory.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace veska::extensions {

inline constexpr std::size_t kMiB = 1024 * 1024;
inline constexpr std::size_t kManifestLimit = 1 * kMiB;  // manifest.json
inline constexpr std::size_t kMessagesLimit = 4 * kMiB;  // _locales/<locale>/messages.json
inline constexpr std::size_t kContentLimit = 16 * kMiB;  // each script or style sheet
// All files of one extension together: a manifest may name the same large file many times.
inline constexpr std::size_t kExtensionLimit = 64 * kMiB;

class ExtensionFolder {
  public:
    // Nothing when the folder does not exist or is no directory; links to it are resolved.
    static std::optional<ExtensionFolder> open(const std::filesystem::path& folder);

    const std::filesystem::path& root() const { return root_; }

    // The bytes of a regular file at a path relative to the folder, after every link in it is
    // resolved. Nothing when the real path lies outside the folder, names no regular file, or
    // the file is larger than the limit or than what is left of kExtensionLimit.
    std::optional<std::string> read(const std::filesystem::path& relative, std::size_t limit);

  private:
    explicit ExtensionFolder(std::filesystem::path root) : root_(std::move(root)) {}

    std::filesystem::path root_;  // absolute, without links
    std::size_t left_ = kExtensionLimit;
};

}  // namespace veska::extensions
