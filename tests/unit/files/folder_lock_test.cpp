// The data folder's lock: one holder at a time, whichever way the folder is reached; a lock file
// left by a program that died, or a program the holder started, blocks no one.
#include "files/folder_lock.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake/temp_dir.hpp"

extern char** environ;

namespace veska::files {
namespace {

namespace fs = std::filesystem;
using State = FolderLockState;

class FolderLockTest : public ::testing::Test {
  protected:
    FolderLockTest() { fs::create_directories(folder); }

    fake::TempDir dir;
    fs::path folder = dir.path() / "Veska";
};

TEST_F(FolderLockTest, OneHolderAtATimeByEveryPathToTheFolder) {
    fs::create_directory_symlink(folder, dir.path() / "link");
    const fs::path spellings[] = {folder, folder / ".", dir.path() / "link",
                                  dir.path() / "Veska" / ".." / "Veska"};
    auto held = FolderLock::take(folder);
    ASSERT_EQ(held.state(), State::Locked);
    const auto lock_file = folder / kLockFileName;
    struct stat before {};
    ASSERT_EQ(::stat(lock_file.c_str(), &before), 0);
    for (const auto& path : spellings) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(FolderLock::take(path).state(), State::InUse);
    }
    // The programs that found it held wrote nothing, not even to the lock file.
    struct stat after {};
    ASSERT_EQ(::stat(lock_file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A move keeps the one lock; the end of its holder frees it for the next program.
    auto moved = std::move(held);
    EXPECT_EQ(FolderLock::take(folder).state(), State::InUse);
    { [[maybe_unused]] auto gone = std::move(moved); }
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
}

TEST_F(FolderLockTest, TheLockFileOfAKilledProgramBlocksNoOne) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto lock = FolderLock::take(folder);
        const char state = lock.state() == State::Locked ? 'L' : 'x';
        if (::write(ready[1], &state, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(state, 'L');
    EXPECT_EQ(FolderLock::take(folder).state(), State::InUse);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(fs::exists(folder / kLockFileName));
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
}

TEST_F(FolderLockTest, AProgramTheHolderStartedDoesNotKeepIt) {
    // The web processes outlive a holder that crashed for a moment; they must not keep the
    // folder from the next start.
    auto held = FolderLock::take(folder);
    ASSERT_EQ(held.state(), State::Locked);
    pid_t child = 0;
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    { [[maybe_unused]] auto released = std::move(held); }
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(FolderLockTest, WhereNoLockFileCanBeMadeThereIsNoLock) {
    std::ofstream(dir.path() / "file") << "x";
    const fs::path places[] = {dir.path() / "missing", dir.path() / "file"};
    for (const auto& place : places) {
        SCOPED_TRACE(place.string());
        EXPECT_EQ(FolderLock::take(place).state(), State::Unlockable);
    }
}

}  // namespace
}  // namespace veska::files
