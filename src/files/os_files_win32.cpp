// The files layer on Windows: the C runtime's _wopen/_write/_commit for the new file,
// MoveFileExW for the replacement, CreateFileW with every sharing mode for the readers.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "files/os_files.hpp"
#include "files/read_file.hpp"

namespace veska::files {
namespace {

// Readers share everything, deletion too: a file one of them holds open can still be replaced
// by a write (without FILE_SHARE_DELETE, MoveFileExW fails with a sharing violation).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int written = ::_write(fd, bytes.data(), chunk);
        if (written < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The name's final path, through symbolic links and junctions; empty when it leads nowhere.
std::filesystem::path final_path(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too; no access right is needed to ask the name.
    Handle file(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetFinalPathNameByHandleW(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0)
            return {};
        if (size < name.size()) {
            name.resize(size);
            return name;
        }
        name.resize(size);
    }
}

}  // namespace

namespace os {

Target target_of(const std::filesystem::path& path) {
    Target target{path, std::nullopt, false};
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return target;
    // A link (a reparse point) is written through, as on POSIX; one that leads nowhere is
    // replaced by the file.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        auto resolved = final_path(path);
        if (resolved.empty())
            return target;
        target.path = std::move(resolved);
        const DWORD resolved_attributes = ::GetFileAttributesW(target.path.c_str());
        target.read_only = resolved_attributes != INVALID_FILE_ATTRIBUTES &&
                           (resolved_attributes & FILE_ATTRIBUTE_READONLY) &&
                           !(resolved_attributes & FILE_ATTRIBUTE_DIRECTORY);
        return target;
    }
    target.read_only =
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return target;
}

Created create_flushed(const std::filesystem::path& path, std::string_view bytes, const Target&,
                       unsigned new_file_mode) {
    // Windows knows only "read-only" of the POSIX bits; a file we write stays writable by us.
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | ((new_file_mode & 0200) ? _S_IWRITE : 0));
    if (fd < 0)
        return errno == EEXIST ? Created::NameTaken : Created::Failed;
    // _commit is FlushFileBuffers on the file's handle.
    const bool written = write_all(fd, bytes) && ::_commit(fd) == 0;
    const bool closed = ::_close(fd) == 0;
    if (written && closed)
        return Created::Done;
    ::DeleteFileW(path.c_str());
    return Created::Failed;
}

bool replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // std::rename does not replace an existing file here. WRITE_THROUGH returns only once the
    // rename is on the disk.
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const std::filesystem::path& path) {
    ::DeleteFileW(path.c_str());
}

std::uint64_t process_id() {
    return ::GetCurrentProcessId();
}

bool process_runs(std::uint64_t id) {
    // An id no process can have is left alone, as anything this code does not understand.
    if (id > MAXDWORD)
        return true;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                   static_cast<DWORD>(id));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;  // someone else's process
    // Waiting, not GetExitCodeProcess: a process that ended with code 259 (STILL_ACTIVE) would
    // look alive there.
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

}  // namespace os

Read read_file(const std::filesystem::path& path, std::string& bytes) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        // A folder of that name fails here (access denied).
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Read::Missing
                                                                              : Read::Failed;
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return Read::Failed;
        if (got == 0)
            return Read::Done;
        bytes.append(buffer, got);
    }
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused below.
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    const auto size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > limit)
        return std::nullopt;
    std::string text;
    // Reads one byte past the limit at most, so that a file that grew since is refused too.
    text.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(text.size() - got, MAXDWORD));
        if (!::ReadFile(file.get(), text.data() + got, want, &n, nullptr))
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
        if (got == text.size() && text.size() <= limit)
            text.resize(std::min(limit + 1, text.size() * 2));
    }
    if (got > limit)
        return std::nullopt;
    text.resize(got);
    return text;
}

std::optional<std::string> read_regular_file_beneath(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative,
                                                     std::size_t limit) {
    // No descriptor-relative opens here: the resolved path must lie below root, and the final
    // open refuses a link.
    std::error_code error;
    const auto real = std::filesystem::canonical(root / relative, error);
    if (error)
        return std::nullopt;
    const auto [in_root, in_real] =
        std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (in_root != root.end() || in_real == real.end())
        return std::nullopt;
    return read_regular_file(real, limit);
}

}  // namespace veska::files
