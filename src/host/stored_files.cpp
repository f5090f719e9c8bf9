#include "host/stored_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "url/url.hpp"

namespace veska::host {
namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> serial{0};
    std::string name(1, '.');
    name += path.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(serial++);
    return path.parent_path() / name;
}

}  // namespace

bool write_text(const std::filesystem::path& path, std::string_view text) {
    // A link is written through, as an in-place rewrite would; the rename then replaces its target.
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const auto resolved = std::filesystem::canonical(path, error);
        if (!error)
            target = resolved;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;

    int fd = -1;
    std::filesystem::path temporary;
    // A temporary left behind by a killed run may hold the name; take the next one.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporary_beside(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // The file keeps its permissions across the rewrite.
    if (exists && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    // No explicit flush: the rename alone guarantees that a killed process leaves the old or
    // the new bytes under the name, never a mix.
    const bool written = write_all(fd, text);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string read_text(const std::filesystem::path& path, std::string_view fallback) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string(fallback);
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;  // a folder of that name fails here with EISDIR
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failed || !url::is_valid_utf8(bytes))
        return std::string(fallback);
    return bytes;
}

bool marker_present(const std::filesystem::path& path) {
    // The name itself counts, whatever it is: a file, a folder, even a dangling link.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

void set_marker(const std::filesystem::path& path, bool off) {
    if (off) {
        write_text(path, "off");
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace veska::host
