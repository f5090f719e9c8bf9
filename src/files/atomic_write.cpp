#include "files/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <set>

namespace veska::files {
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

constexpr std::string_view kTemporaryMark = ".tmp-";

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> serial{0};
    std::string name(1, '.');
    name += path.filename().string();
    name += kTemporaryMark;
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(serial++);
    return path.parent_path() / name;
}

// "<pid>" of ".<name>.tmp-<pid>-<n>" when name is one of names, else 0.
pid_t temporary_owner(std::string_view entry, const std::set<std::string, std::less<>>& names) {
    const auto mark = entry.rfind(kTemporaryMark);
    if (entry.front() != '.' || mark == std::string_view::npos || mark < 2 ||
        !names.contains(entry.substr(1, mark - 1)))
        return 0;
    const auto numbers = entry.substr(mark + kTemporaryMark.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos || dash + 1 == numbers.size() ||
        numbers.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return 0;
    pid_t pid = 0;
    const auto end = numbers.data() + dash;
    const auto [at, error] = std::from_chars(numbers.data(), end, pid);
    return error == std::errc() && at == end && pid > 0 ? pid : 0;
}

}  // namespace

bool write_atomically(const std::filesystem::path& path, std::string_view text,
                      unsigned new_file_mode) {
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
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(new_file_mode));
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

void remove_stale_temporaries(const std::vector<std::filesystem::path>& files) {
    std::set<std::filesystem::path> folders;
    std::set<std::string, std::less<>> names;
    for (const auto& file : files) {
        folders.insert(file.parent_path());
        names.insert(file.filename().string());
    }
    for (const auto& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const auto name = entry.path().filename().string();
            const pid_t owner = temporary_owner(name, names);
            if (owner == 0 || !entry.is_regular_file(error) || entry.is_symlink(error))
                continue;
            // A writer that still runs (another copy of the program on this folder, should one
            // ever run) keeps its temporary; this process has written nothing yet.
            if (owner != ::getpid() && (::kill(owner, 0) == 0 || errno != ESRCH))
                continue;
            ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace veska::files
