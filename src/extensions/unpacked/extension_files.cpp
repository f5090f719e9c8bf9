#include "extensions/unpacked/extension_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace veska::extensions {

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& root, const fs::path& path) {
    const auto [in_root, in_path] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return in_root == root.end() && in_path != path.end();
}

// A regular file of at most limit bytes. The real path has no links left; O_NOFOLLOW refuses
// one put there since, and O_NONBLOCK keeps a FIFO from blocking the open.
std::optional<std::string> read_regular_file(const fs::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> out;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= limit) {
        std::string text;
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        bool failed = false;
        // Reads one byte past the limit at most, so that a file that grew since is refused too.
        while (true) {
            if (got == text.size()) {
                if (text.size() > limit)
                    break;
                text.resize(std::min(limit + 1, std::max<std::size_t>(text.size() * 2, 4096)));
            }
            const auto n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (!failed && got <= limit) {
            text.resize(got);
            out = std::move(text);
        }
    }
    ::close(fd);
    return out;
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
    auto text = read_regular_file(real, std::min(limit, left_));
    if (text)
        left_ -= text->size();
    return text;
}

}  // namespace veska::extensions
