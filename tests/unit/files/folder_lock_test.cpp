// The data folder's lock: one holder at a time, whichever way the folder is reached; a lock file
// left by a program that died, or a program the holder started, blocks no one.
#include "files/folder_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake/child_process.hpp"
#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "files/utf8_path.hpp"

namespace veska::files {
namespace {

namespace fs = std::filesystem;
using State = FolderLockState;

// Takes the lock of the folder it is given, says whether it holds it ("L" or "x"), and keeps it
// until its input ends or it is killed.
const fake::ChildJob hold_lock("hold-folder-lock", [](const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return 2;
    auto lock = FolderLock::take(path_from_utf8(arguments[0]));
    std::puts(lock.state() == State::Locked ? "L" : "x");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
});

class FolderLockTest : public ::testing::Test {
  protected:
    FolderLockTest() { fs::create_directories(folder); }

    // Each spelling of the folder finds it held, and taking it there writes nothing, not even
    // to the lock file.
    void expect_held_by_every(const std::vector<fs::path>& spellings) {
        const auto lock_file = folder / kLockFileName;
        const auto written = fs::last_write_time(lock_file);
        for (const auto& path : spellings) {
            SCOPED_TRACE(utf8_of(path));
            EXPECT_EQ(FolderLock::take(path).state(), State::InUse);
        }
        EXPECT_EQ(fs::file_size(lock_file), 0u);
        EXPECT_EQ(fs::last_write_time(lock_file), written);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }

    fake::TempDir dir;
    fs::path folder = dir.path() / "Veska";
};

TEST_F(FolderLockTest, OneHolderAtATimeByEveryPathToTheFolder) {
    auto held = FolderLock::take(folder);
    ASSERT_EQ(held.state(), State::Locked);
    expect_held_by_every({folder, folder / ".", dir.path() / "Veska" / ".." / "Veska"});

    // A move keeps the one lock; the end of its holder frees it for the next program.
    auto moved = std::move(held);
    EXPECT_EQ(FolderLock::take(folder).state(), State::InUse);
    { [[maybe_unused]] auto gone = std::move(moved); }
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
}

TEST_F(FolderLockTest, OneHolderThroughALinkToTheFolder) {
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    fs::create_directory_symlink(folder, dir.path() / "link");
    auto held = FolderLock::take(folder);
    ASSERT_EQ(held.state(), State::Locked);
    expect_held_by_every({dir.path() / "link", dir.path() / "link" / "."});
}

TEST_F(FolderLockTest, TheLockFileOfAKilledProgramBlocksNoOne) {
    auto holder = fake::ChildProcess::start("hold-folder-lock", {utf8_of(folder)});
    ASSERT_TRUE(holder);
    std::string state;
    ASSERT_TRUE(holder->read_line(state));
    ASSERT_EQ(state, "L");
    EXPECT_EQ(FolderLock::take(folder).state(), State::InUse);
    holder->kill();
    holder->wait();
    EXPECT_TRUE(fs::exists(folder / kLockFileName));
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
}

TEST_F(FolderLockTest, AProgramTheHolderStartedDoesNotKeepIt) {
    // The web processes outlive a holder that crashed for a moment; they must not keep the
    // folder from the next start.
    auto held = FolderLock::take(folder);
    ASSERT_EQ(held.state(), State::Locked);
    auto child = fake::ChildProcess::start("run-until-input-ends");
    ASSERT_TRUE(child);
    { [[maybe_unused]] auto released = std::move(held); }
    EXPECT_EQ(FolderLock::take(folder).state(), State::Locked);
    child->close_input();
    EXPECT_EQ(child->wait(), 0);
}

TEST_F(FolderLockTest, WhereNoLockFileCanBeMadeThereIsNoLock) {
    std::ofstream(dir.path() / "file") << "x";
    const fs::path places[] = {dir.path() / "missing", dir.path() / "file"};
    for (const auto& place : places) {
        SCOPED_TRACE(utf8_of(place));
        EXPECT_EQ(FolderLock::take(place).state(), State::Unlockable);
    }
}

}  // namespace
}  // namespace veska::files
