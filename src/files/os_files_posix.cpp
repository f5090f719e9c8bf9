// The files layer on POSIX systems: open/write/fsync/rename on descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "files/os_files.hpp"
#include "files/read_file.hpp"

namespace veska::files {
namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool flush(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

namespace os {

Target target_of(const std::filesystem::path& path) {
    // A link is written through, as an in-place rewrite would; the rename then replaces its
    // target and the link stays.
    Target target{path, std::nullopt, false};
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        auto resolved = std::filesystem::canonical(path, error);
        if (!error)
            target.path = std::move(resolved);
    }
    // The file keeps its permissions across the rewrite.
    struct stat existing {};
    if (::stat(target.path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        target.mode = existing.st_mode & 07777;
    return target;
}

Created create_flushed(const std::filesystem::path& path, std::string_view bytes,
                       const Target& replacing, unsigned new_file_mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(new_file_mode));
    if (fd < 0)
        return errno == EEXIST ? Created::NameTaken : Created::Failed;
    // open() applied the umask to a new file's bits; an existing file's are taken as they are.
    if (replacing.mode)
        ::fchmod(fd, static_cast<mode_t>(*replacing.mode));
    const bool written = write_all(fd, bytes) && flush(fd);
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return Created::Done;
    ::unlink(path.c_str());
    return Created::Failed;
}

bool replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

std::uint64_t process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_runs(std::uint64_t id) {
    // An id no process can have is left alone, as anything this code does not understand.
    if (id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
        return true;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace os

Read read_file(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Failed;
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
    return failed ? Read::Failed : Read::Done;
}

namespace {

// Reads the descriptor's regular file of at most limit bytes and closes it.
std::optional<std::string> read_regular_descriptor(int fd, std::size_t limit) {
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

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0)
        return std::nullopt;
    return read_regular_descriptor(fd, limit);
}

std::optional<std::string> read_regular_file_beneath(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative,
                                                     std::size_t limit) {
    std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    if (parts.empty() || relative.is_absolute())
        return std::nullopt;
    for (const auto& part : parts) {
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
    }
    int folder = ::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
    for (std::size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(folder, parts[i].c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return std::nullopt;
    const int fd = ::openat(folder, parts.back().c_str(), kReadFlags);
    ::close(folder);
    if (fd < 0)
        return std::nullopt;
    return read_regular_descriptor(fd, limit);
}

}  // namespace veska::files
