#include "extensions/unpacked/extension_files.hpp"

#include <algorithm>
#include <system_error>

#include "files/read_file.hpp"

namespace veska::extensions {

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& root, const fs::path& path) {
    const auto [in_root, in_path] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return in_root == root.end() && in_path != path.end();
}

}  // namespace

std::optional<ExtensionFolder> ExtensionFolder::open(const fs::path& folder, TrustedTree trusted) {
    std::error_code error;
    auto root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root, error))
        return std::nullopt;
    return ExtensionFolder(std::move(root), std::move(trusted));
}

std::optional<std::string> ExtensionFolder::read(const fs::path& relative, std::size_t limit) {
    if (relative.empty() || relative.is_absolute())
        return std::nullopt;
    limit = std::min(limit, left_);
    // A name within the folder is opened from the folder's own descriptor, one component at a
    // time, never following a link: no folder swapped for a link meanwhile leads outside it.
    const auto normal = relative.lexically_normal();
    std::optional<std::string> text;
    if (!normal.empty() && *normal.begin() != "..")
        text = files::read_regular_file_beneath(root_, normal, limit);
    if (!text) {
        // A name with links: resolved, it must lie inside the folder, where it is read again
        // without links, or in the trusted system tree, which nobody but its owner can change.
        std::error_code error;
        const auto real = fs::canonical(root_ / relative, error);
        if (error)
            return std::nullopt;
        if (inside(root_, real)) {
            text = files::read_regular_file_beneath(root_, real.lexically_relative(root_), limit);
        } else if (trusted_.holds(real)) {
            text = files::read_regular_file(real, limit);
        }
    }
    if (text)
        left_ -= text->size();
    return text;
}

}  // namespace veska::extensions
