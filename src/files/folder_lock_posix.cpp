// The POSIX part of the folder lock: flock(2) on the lock file. A flock lock belongs to the open
// file, so it also stands against a second opening in the same process, ends when the last
// descriptor of that opening closes (with the process at the latest), and, the file being opened
// close-on-exec, never passes to a program started by the holder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/folder_lock.hpp"

namespace veska::files {

FolderLock FolderLock::take(const std::filesystem::path& folder) {
    const auto path = folder / kLockFileName;
    // O_NONBLOCK: a FIFO of that name must not hang the start.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return {FolderLockState::Unlockable, -1};
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return {FolderLockState::Locked, fd};
    const bool in_use = errno == EWOULDBLOCK;
    ::close(fd);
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
    // Closing the only descriptor of the opening ends the lock; the file stays for the next run.
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace veska::files
