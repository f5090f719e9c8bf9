// The Windows part of the folder lock: LockFileEx on the lock file. The lock belongs to the open
// handle, so it also stands against a second opening in the same process, and ends when the
// handle is closed (with the process at the latest); the handle is not inheritable, so a program
// started by the holder never keeps it.
#include <windows.h>

#include <utility>

#include "files/folder_lock.hpp"

namespace veska::files {
namespace {

HANDLE handle_of(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

FolderLock FolderLock::take(const std::filesystem::path& folder) {
    const auto path = folder / kLockFileName;
    // Opening an existing file writes nothing to it; the others may open it to find it held.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {FolderLockState::Unlockable, -1};
    if (::GetFileType(file) != FILE_TYPE_DISK) {  // a pipe or device of that name
        ::CloseHandle(file);
        return {FolderLockState::Unlockable, -1};
    }
    // One byte, which may lie beyond the end of the empty file.
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {FolderLockState::Locked, reinterpret_cast<std::intptr_t>(file)};
    const bool in_use = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
    return {in_use ? FolderLockState::InUse : FolderLockState::Unlockable, -1};
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : state_(std::exchange(other.state_, FolderLockState::Unlockable)),
      handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::exchange(other.state_, FolderLockState::Unlockable);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    // Unlocked before the close: a closed handle's locks end only when the system gets to it.
    if (handle_ != -1) {
        OVERLAPPED at{};
        ::UnlockFileEx(handle_of(handle_), 0, 1, 0, &at);
        ::CloseHandle(handle_of(handle_));
    }
    handle_ = -1;
}

}  // namespace veska::files
