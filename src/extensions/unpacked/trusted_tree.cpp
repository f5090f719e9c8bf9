#include "extensions/unpacked/extension_files.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>

namespace veska::extensions {

namespace fs = std::filesystem;

#ifdef _WIN32

// No system tree of packaged extensions, and no links to follow into one.
TrustedTree TrustedTree::system() {
    return {};
}

bool TrustedTree::holds(const fs::path&) const {
    return false;
}

#else

TrustedTree TrustedTree::system() {
    return {"/usr", 0};
}

bool TrustedTree::holds(const fs::path& real) const {
    if (root.empty() || !real.is_absolute())
        return false;
    const auto [in_root, in_real] =
        std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (in_root != root.end() || in_real == real.end())
        return false;
    // The root, each folder below it on the way, and the file itself. lstat: a link on the way
    // (the path should have none left) could be changed by whoever owns its folder.
    fs::path step = root;
    for (auto part = in_real;; ++part) {
        struct stat info {};
        if (::lstat(step.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != owner ||
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (part == real.end())
            return true;
        step /= *part;
    }
}

#endif

}  // namespace veska::extensions
