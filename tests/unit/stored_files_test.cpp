/*
 * Checks reading, replacing and flagging small files against the real file system, with a separate
 * temporary folder for each test. Contents are prepared and inspected through plain streams, so
 * read_text and write_text are not used to judge one another. Counting the folder's entries after
 * a write shows whether a temporary was left beside the target. The last test kills a forked
 * writer at varying moments and accepts only one of its two complete contents.
 */
#include "host/stored_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "fake/temp_dir.hpp"

namespace veska::host {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is truncated, written and closed by the end of the
// statement and a following read sees all of it.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened also gives an empty string, so a match with "" does not by itself
// prove that the file exists.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadText, FallsBackOnlyWhenUnreadableOrNotUtf8) {
    fake::TempDir dir;
    const auto file = dir.path() / "f.json";
    EXPECT_EQ(read_text(file, "[]"), "[]") << "missing";
    fs::create_directory(file);
    EXPECT_EQ(read_text(file, "[]"), "[]") << "a folder of that name";
    fs::remove(file);

    // An empty file is valid text and gives "", not the fallback. The last row passes its length
    // because a plain literal would end at the NUL.
    const struct {
        std::string bytes;
        std::string read;
    } cases[] = {
        {"", ""},
        {"[1,", "[1,"},  // not JSON, passed through
        {"{\"a\":\"Grüße\"}", "{\"a\":\"Grüße\"}"},
        {"\xff", "{}"},
        {"\xc3", "{}"},              // cut short
        {"\xc0\xaf", "{}"},          // overlong
        {"\xed\xa0\x80", "{}"},      // surrogate
        {"\xf4\x90\x80\x80", "{}"},  // above U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        put(file, c.bytes);
        EXPECT_EQ(read_text(file, "{}"), c.read);
    }
}

TEST(WriteText, ReplacesTheWholeFileAndLeavesNoTemporary) {
    fake::TempDir dir;
    const auto file = dir.path() / "options.json";
    ASSERT_TRUE(write_text(file, "{\"theme\":\"night\",\"x\":1}"));
    // Shorter than the first content, so bytes left over from it would show.
    ASSERT_TRUE(write_text(file, "{}"));
    EXPECT_EQ(bytes_of(file), "{}");
    ASSERT_TRUE(write_text(file, ""));
    EXPECT_EQ(bytes_of(file), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteText, FailsQuietlyOnAFolderOrAMissingFolder) {
    fake::TempDir dir;
    const auto folder = dir.path() / "history.json";
    fs::create_directory(folder);
    EXPECT_FALSE(write_text(folder, "[]"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(write_text(dir.path() / "gone" / "history.json", "[]"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteText, WritesThroughLinksKeepsPermissionsAndStepsOverStaleTemporaries) {
    fake::TempDir dir;
    const auto real = dir.path() / "real.json";
    const auto link = dir.path() / "favorites.json";
    put(real, "[]");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, link);
    // What a killed writer of this process id could have left behind.
    for (int serial = 0; serial < 40; ++serial) {
        put(dir.path() /
                (".real.json.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial)),
            "stale");
    }
    ASSERT_TRUE(write_text(link, "[1]"));
    // Renaming a new file onto the link's own path would have turned it into a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytes_of(real), "[1]");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Marker, PresenceAndSwitching) {
    fake::TempDir dir;
    const auto marker = dir.path() / "block-off";
    EXPECT_FALSE(marker_present(marker));
    set_marker(marker, true);
    EXPECT_EQ(bytes_of(marker), "off");
    set_marker(marker, true);
    EXPECT_EQ(bytes_of(marker), "off");
    set_marker(marker, false);
    EXPECT_FALSE(marker_present(marker));
    set_marker(marker, false);  // removing what is not there is quiet
    fs::create_directory(marker);
    EXPECT_TRUE(marker_present(marker)) << "a folder counts";
    fs::remove(marker);
    // A check that follows links, such as fs::exists, would report nothing here.
    fs::create_symlink(dir.path() / "nowhere", marker);
    EXPECT_TRUE(marker_present(marker)) << "so does a dangling link";
}

// A writer killed at any moment leaves the old or the new content, never a mix or a stub.
TEST(WriteText, SurvivesBeingKilledMidWrite) {
    fake::TempDir dir;
    const auto file = dir.path() / "history.json";
    // Letter and length both differ, so a cut or mixed file equals neither string.
    const std::string first(48 * 1024, 'a');
    const std::string second(96 * 1024, 'b');
    ASSERT_TRUE(write_text(file, first));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    for (int round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        // Must stop here on failure: with -1 as the process id, the kill below would signal every
        // process this user may signal.
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                write_text(file, i % 2 ? first : second);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        // Reaping the child first makes sure that it is no longer writing when the file is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto content = bytes_of(file);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.size() << " bytes";
    }
}

}  // namespace
}  // namespace veska::host
