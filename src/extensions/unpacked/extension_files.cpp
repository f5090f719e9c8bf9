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
    std::error_code error;
    const auto real = fs::canonical(root_ / relative, error);
    if (error || !(inside(root_, real) || trusted_.holds(real)))
        return std::nullopt;
    // The real path has no links left; the reader refuses one put there since.
    auto text = files::read_regular_file(real, std::min(limit, left_));
    if (text)
        left_ -= text->size();
    return text;
}

}  // namespace veska::extensions
