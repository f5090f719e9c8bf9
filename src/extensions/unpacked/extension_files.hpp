#pragma once
// The files of one unpacked extension. Everything is read from inside its folder only: a path
// that leaves it, directly or through a symbolic link, is refused, unless the link leads into
// the trusted system tree (see TrustedTree). Sizes are bounded, so that a folder cannot make the
// program read without end or hold more than a page's share of memory.

#include <cstddef>
#include <cstdint>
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

// Where a link inside an extension may lead out of its folder: a tree that only its owner can
// change. Debian's packaged extensions are built of links into /usr/share, owned by root. A file
// there counts when it and every folder from the root down to it belong to the owner and are
// writable by nobody else, so that no one else can put other content at that path; what lies
// above the root is taken as given.
struct TrustedTree {
    std::filesystem::path root;  // absolute, without links; empty: nothing outside is trusted
    std::uint32_t owner = 0;     // user id

    // /usr, owned by root; nothing where the system has no such tree.
    static TrustedTree system();
    // Whether the real path (links resolved) lies in the tree as described above.
    bool holds(const std::filesystem::path& real) const;
};

class ExtensionFolder {
  public:
    // Nothing when the folder does not exist or is no directory; links to it are resolved.
    static std::optional<ExtensionFolder> open(const std::filesystem::path& folder,
                                               TrustedTree trusted = TrustedTree::system());

    const std::filesystem::path& root() const { return root_; }

    // The bytes of a regular file at a path relative to the folder, after every link in it is
    // resolved. Nothing when the real path lies outside the folder and the trusted tree, names
    // no regular file, or the file is larger than the limit or than what is left of
    // kExtensionLimit.
    std::optional<std::string> read(const std::filesystem::path& relative, std::size_t limit);

  private:
    ExtensionFolder(std::filesystem::path root, TrustedTree trusted)
        : root_(std::move(root)), trusted_(std::move(trusted)) {}

    std::filesystem::path root_;  // absolute, without links
    TrustedTree trusted_;
    std::size_t left_ = kExtensionLimit;
};

}  // namespace veska::extensions
