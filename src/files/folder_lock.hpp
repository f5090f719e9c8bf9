#pragma once
// One program per data folder, kept by the folder itself: the file "lock" in it, held with the
// operating system's lock on that file for as long as the program runs. It holds whichever way
// the folder is reached (a link, a bind mount, another session bus), where the desktop's
// one-program rule sees only programs on its own bus. The lock ends with its holder, so the file
// that a killed program leaves blocks no one, and the programs the holder starts (its web
// processes) do not keep it. Taking it writes nothing but an empty lock file where none is.
//
// The operating system's part lies in one file per system: folder_lock_posix.cpp (flock) and
// folder_lock_win32.cpp (LockFileEx).

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace veska::files {

inline constexpr std::string_view kLockFileName = "lock";

enum class FolderLockState {
    Locked,      // this program holds the folder
    InUse,       // another program holds it
    Unlockable,  // no lock can be had there (no lock file, or a file system without locks)
};

class FolderLock {
  public:
    // Takes the lock of an existing folder without waiting.
    static FolderLock take(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();  // releases the lock

    FolderLockState state() const { return state_; }

  private:
    FolderLock(FolderLockState state, std::intptr_t handle) : state_(state), handle_(handle) {}
    void release();

    FolderLockState state_ = FolderLockState::Unlockable;
    std::intptr_t handle_ = -1;  // the open lock file while Locked: a descriptor, a HANDLE
};

}  // namespace veska::files
