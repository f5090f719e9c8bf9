/*
 * Runs the stored-file functions against real files in a fresh temporary folder for each test. A
 * stored text is read with a check of its size, encoding and JSON shape; the resulting flag is
 * handed to the next write, which decides from it whether the old file must first be moved aside.
 * Writes go through a temporary file beside the target, so tests count the folder's entries to see
 * whether one was left. Temporaries carry the writer's process id, which lets the sweep tell a
 * dead writer's leftovers from a running one's. The last test joins these parts by killing a child
 * process during its writes.
 */
#include "host/stored_files.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "fake/child_process.hpp"
#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"

namespace veska::host {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that ends with the statement, so the bytes are flushed and the file
// closed before the caller goes on. Binary mode keeps Windows from turning "\n" into "\r\n", which
// would upset the byte comparisons.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened also gives an empty string, so a comparison with "" does not by
// itself prove that the file exists.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What is not a regular file of a stored text's size is never read: a FIFO would block the
// chrome at start, a link to /dev/zero would be read until the memory is gone. It counts as
// unreadable, and the next write moves it aside whole before writing the new text.
TEST(ReadStored, OnlyRegularFilesWithinTheBoundAreRead) {
    fake::TempDir dir;
    const auto file = dir.path() / "history.json";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
#ifndef _WIN32
        // Windows has neither pipes in the file system nor /dev/zero.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }},
#endif
        {"a file beyond the bound",
         [&] {
             // Growing the file fills it with zero bytes up to 17 * 1048576 = 17825792 bytes
             // without building that text in memory. Had it been read, the text would be "[" and
             // zeros, not the fallback "[]".
             put(file, "[");
             fs::resize_file(file, 17u << 20);
         }},
    };
    for (const auto& c : cases) {
        // Removing a link takes the link itself, not its target, so /dev/zero is untouched. The
        // kept copy goes too, or the check at the end of the round could be met by the previous
        // case's copy.
        fs::remove(file);
        fs::remove(kept_path(file));
        c.make();
        // Not const: write_stored takes the flag by reference and clears it once the old file has
        // been moved aside.
        auto stored = read_stored(file, Shape::List, "[]");
        EXPECT_EQ(stored.text, "[]") << c.what;
        // The round stops here if the flag is not set, because without it the write would have no
        // reason to move the odd file aside.
        ASSERT_TRUE(stored.unreadable) << c.what;
        EXPECT_TRUE(write_stored(file, "[1]", stored.unreadable)) << c.what;
        EXPECT_FALSE(stored.unreadable) << c.what;
        EXPECT_EQ(bytes_of(file), "[1]") << c.what;
        // Asks for the entry itself without following or opening it. Reading the kept copy with
        // bytes_of would block on the FIFO and never end on the device.
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept_path(file)))) << c.what << " kept aside";
    }
}

TEST(ReadText, FallsBackOnlyWhenUnreadableOrNotUtf8) {
    fake::TempDir dir;
    const auto file = dir.path() / "f.json";
    EXPECT_EQ(read_text(file, "[]"), "[]") << "missing";
    // A folder exists under the name but cannot be read as a file, so it takes the same way out as
    // a missing one.
    fs::create_directory(file);
    EXPECT_EQ(read_text(file, "[]"), "[]") << "a folder of that name";
    fs::remove(file);

    // The fallback in this table is "{}", and no input is "{}" itself, so that result shows that
    // the bytes were refused. The input with an embedded zero byte needs an explicit length, since
    // a string built from a plain literal would end at the zero.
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
        {"\xef\xbb\xbf[1]", "[1]"},  // a leading byte-order mark reads as nothing
        {"\xef\xbb\xbf", ""},
        {"\xef\xbb\xbf\xef\xbb\xbf{}", "\xef\xbb\xbf{}"},  // only the leading one
        {"[\"\xef\xbb\xbf\"]", "[\"\xef\xbb\xbf\"]"},
        {"\xef\xbb", "{}"},  // a mark cut short is not UTF-8
    };
    for (const auto& c : cases) {
        put(file, c.bytes);
        EXPECT_EQ(read_text(file, "{}"), c.read);
    }
}

// The second text is shorter than the first, so a write in place without truncation would leave a
// tail of the old text behind the "{}".
TEST(WriteText, ReplacesTheWholeFileAndLeavesNoTemporary) {
    fake::TempDir dir;
    const auto file = dir.path() / "options.json";
    ASSERT_TRUE(write_text(file, "{\"theme\":\"night\",\"x\":1}"));
    ASSERT_TRUE(write_text(file, "{}"));
    EXPECT_EQ(bytes_of(file), "{}");
    ASSERT_TRUE(write_text(file, ""));
    EXPECT_EQ(bytes_of(file), "");
    // One entry means the target alone. It also proves that the empty file exists, which the
    // comparison with "" could not.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteText, FailsQuietlyOnAFolderOrAMissingFolder) {
    fake::TempDir dir;
    const auto folder = dir.path() / "history.json";
    fs::create_directory(folder);
    EXPECT_FALSE(write_text(folder, "[]"));
    EXPECT_TRUE(fs::is_directory(folder));
    // The parent folder is not created on the way: the count below finds just the folder made at
    // the start.
    EXPECT_FALSE(write_text(dir.path() / "gone" / "history.json", "[]"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Replacing a file by renaming a temporary onto the link's own path would turn the link into a
// regular file and leave the real file at "[]". The target has to be resolved first, and both
// halves are checked.
TEST(WriteText, WritesThroughLinks) {
    fake::TempDir dir;
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto real = dir.path() / "real.json";
    const auto link = dir.path() / "favorites.json";
    put(real, "[]");
    fs::create_symlink(real, link);
    ASSERT_TRUE(write_text(link, "[1]"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytes_of(real), "[1]");
}

TEST(WriteText, KeepsPermissionsAndStepsOverStaleTemporaries) {
    fake::TempDir dir;
    const auto file = dir.path() / "favorites.json";
    put(file, "[]");
    // What a killed writer of this process id could have left behind.
    const auto pid = std::to_string(fake::own_process_id());
    // Takes serials 0 to 39 for this process id, in the writer's own naming pattern. A writer that
    // gave up at the first taken name, or reused a stale file, would fail here.
    for (int serial = 0; serial < 40; ++serial)
        put(dir.path() / (".favorites.json.tmp-" + pid + "-" + std::to_string(serial)), "stale");
#ifdef _WIN32
    // Windows keeps no POSIX mode; a read-only file is not replaced, and nothing is left behind.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(write_text(file, "[1]"));
    EXPECT_EQ(bytes_of(file), "[]");
    // The 40 stale files and the target: the refused write removed its own temporary and left the
    // others alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 41);
    // Write permission has to come back before the same write can succeed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_text(file, "[1]"));
    EXPECT_EQ(bytes_of(file), "[1]");
#else
    // Mode 0600 is narrower than what a new file usually gets. Since the content arrives in a new
    // file, the mode must be carried over, or a private file would become readable by others after
    // its first write.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_text(file, "[1]"));
    EXPECT_EQ(bytes_of(file), "[1]");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(ReadStored, TellsWhatThePageCannotTake) {
    fake::TempDir dir;
    const auto file = dir.path() / "history.json";
    // The expected text and flag are separate because a text of the wrong form is still handed
    // over as it was read, less one leading byte-order mark. For "{}" read as a list the text
    // stays "{}" and only the flag is set. The last case alone gets the fallback, since its bytes
    // are not UTF-8.
    const struct {
        const char* what;
        std::string bytes;
        Shape shape;
        std::string text;
        bool unreadable;
    } cases[] = {
        {"a list", "[{\"url\":\"http://a.test/\"}]", Shape::List, "[{\"url\":\"http://a.test/\"}]",
         false},
        {"an object", " {\"theme\":\"night\"}\n", Shape::Object, " {\"theme\":\"night\"}\n", false},
        {"after a byte-order mark", "\xef\xbb\xbf[]", Shape::List, "[]", false},
        {"an empty file holds nothing", "", Shape::List, "", false},
        {"cut short", "[{\"url\":\"http://a.te", Shape::List, "[{\"url\":\"http://a.te", true},
        {"not JSON", "{theme:1}", Shape::Object, "{theme:1}", true},
        {"trailing text", "[] []", Shape::List, "[] []", true},
        {"white space only", " \n", Shape::List, " \n", true},
        {"an object for a list", "{}", Shape::List, "{}", true},
        {"a list for an object", "[]", Shape::Object, "[]", true},
        {"a string", "\"[]\"", Shape::List, "\"[]\"", true},
        {"a second byte-order mark", "\xef\xbb\xbf\xef\xbb\xbf[]", Shape::List, "\xef\xbb\xbf[]",
         true},
        {"not UTF-8", "[\"\xff\"]", Shape::List, "[]", true},
    };
    for (const auto& c : cases) {
        put(file, c.bytes);
        // The fallback has the shape asked for, so a caller that gets it holds a valid empty
        // value.
        const auto stored = read_stored(file, c.shape, c.shape == Shape::List ? "[]" : "{}");
        EXPECT_EQ(stored.text, c.text) << c.what;
        EXPECT_EQ(stored.unreadable, c.unreadable) << c.what;
    }
    fs::remove(file);
    // A missing file has nothing worth keeping and is not flagged, while a folder in its place is
    // something the next write would have to move aside.
    EXPECT_FALSE(read_stored(file, Shape::List, "[]").unreadable) << "missing";
    fs::create_directory(file);
    EXPECT_TRUE(read_stored(file, Shape::List, "[]").unreadable) << "a folder of that name";
}

TEST(WriteStored, KeepsAnUnreadableFileBesideTheFirstNewOne) {
    fake::TempDir dir;
    const auto file = dir.path() / "options.json";
    const auto kept = dir.path() / "options.json.unreadable";
    // An older copy already has the kept name, so moving the file aside must replace it.
    put(kept, "an older copy");
    put(file, "{\"theme\":");
    // Stands for the flag a caller got from read_stored and holds on to between writes.
    bool unreadable = true;
    ASSERT_TRUE(write_stored(file, "{}", unreadable));
    // The flag must be cleared after the first success. If it stayed set, the next write would
    // move the good "{}" over the damaged text that was kept.
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(bytes_of(file), "{}");
    EXPECT_EQ(bytes_of(kept), "{\"theme\":") << "the newest copy is kept";
    ASSERT_TRUE(write_stored(file, "{\"eco\":false}", unreadable));
    EXPECT_EQ(bytes_of(kept), "{\"theme\":") << "later writes leave it";

    // A readable file is replaced without a copy; a vanished one has nothing to keep.
    fs::remove(kept);
    // The flag is still false here, so no copy may appear; the check at the end covers this write
    // and the one after it.
    ASSERT_TRUE(write_stored(file, "{}", unreadable));
    fs::remove(file);
    // The flag is set but the file is gone. The write must not fail because there is nothing to
    // move.
    unreadable = true;
    ASSERT_TRUE(write_stored(file, "{}", unreadable));
    EXPECT_FALSE(fs::exists(kept));
}

TEST(WriteStored, LeavesTheFileWhenItCannotBeKept) {
    fake::TempDir dir;
    const auto file = dir.path() / "favorites.json";
    put(file, "[{\"url\"");
    // A folder with something in it cannot be replaced by renaming a file onto it, which makes the
    // move aside fail on each platform.
    fs::create_directory(dir.path() / "favorites.json.unreadable");
    put(dir.path() / "favorites.json.unreadable" / "x", "");
    bool unreadable = true;
    EXPECT_FALSE(write_stored(file, "[]", unreadable));
    // The flag stays set after the failure, so the next write tries to keep the file again instead
    // of overwriting the only copy.
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(bytes_of(file), "[{\"url\"");
    fs::remove_all(dir.path() / "favorites.json.unreadable");
    EXPECT_TRUE(write_stored(file, "[]", unreadable)) << "the next write keeps it";
    EXPECT_EQ(bytes_of(dir.path() / "favorites.json.unreadable"), "[{\"url\"");
}

TEST(StaleTemporaries, OnlyOursOfWritersThatAreGoneAreRemoved) {
    fake::TempDir dir;
    // This child runs until its input is closed, so its process id belongs to a live writer during
    // the whole sweep.
    auto writer = fake::ChildProcess::start("run-until-input-ends");
    ASSERT_TRUE(writer);
    const auto gone = std::to_string(fake::gone_process_id());
    // Id 0 would not do for a dead writer: the table expects a name with id 0 to be left.
    ASSERT_NE(gone, "0");
    const auto self = std::to_string(fake::own_process_id());
    const auto running = std::to_string(writer->id());
    // A name is removed when it is a dot, the name of a given file or of its kept copy, ".tmp-", a
    // process id, "-" and a serial, both in plain digits. The near misses each break one part. The
    // id of twenty nines does not fit in 64 bits and must be refused, not wrapped round to some
    // other id.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".history.json.tmp-" + gone + "-0", true},
        {".options.json.tmp-" + gone + "-17", true},
        {".favorites.json.tmp-" + gone + "-3", true},
        {".block-off.tmp-" + gone + "-1", true},
        {".history.json.unreadable.tmp-" + gone + "-2", true},
        {".history.json.tmp-" + self + "-0", true},  // an earlier run had this process id
        {".history.json.tmp-" + running + "-0", false},
        {".other.json.tmp-" + gone + "-0", false},
        {"history.json.tmp-" + gone + "-0", false},
        {".history.json.tmp-" + gone, false},
        {".history.json.tmp-" + gone + "-", false},
        {".history.json.tmp-" + gone + "-1x", false},
        {".history.json.tmp--1", false},
        {".history.json.tmp-0-1", false},
        {".history.json.tmp-99999999999999999999-1", false},
        {".tmp-" + gone + "-0", false},
        {"history.json", false},
    };
    for (const auto& c : cases)
        put(dir.path() / c.name, "stale");
    // The name matches in full, but it is a folder, and the sweep is for regular files.
    const auto folder = dir.path() / (".history.json.tmp-" + gone + "-9");
    fs::create_directory(folder);
    const auto data = dir.path();
    remove_stale_temporaries({data / "options.json", data / "history.json", data / "block-off",
                              data / "favorites.json"});
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder));
    remove_stale_temporaries({dir.path() / "gone" / "history.json"});  // no folder: quiet
    // Must come after the checks: once its input is closed the child ends, and its temporary would
    // count as stale.
    writer->close_input();
    EXPECT_EQ(writer->wait(), 0);
}

TEST(StaleTemporaries, ALinkOfATemporarysNameIsLeft) {
    fake::TempDir dir;
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto link =
        dir.path() / (".history.json.tmp-" + std::to_string(fake::gone_process_id()) + "-8");
    // The link's target does not exist, so following the link would find nothing; the sweep has to
    // judge the entry itself.
    fs::create_symlink(dir.path() / "history.json", link);
    remove_stale_temporaries({dir.path() / "history.json"});
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(Marker, PresenceAndSwitching) {
    fake::TempDir dir;
    const auto marker = dir.path() / "block-off";
    EXPECT_FALSE(marker_present(marker));
    set_marker(marker, true);
    EXPECT_EQ(bytes_of(marker), "off");
    // Switching on what is already on leaves the same content, with nothing appended.
    set_marker(marker, true);
    EXPECT_EQ(bytes_of(marker), "off");
    set_marker(marker, false);
    EXPECT_FALSE(marker_present(marker));
    set_marker(marker, false);  // removing what is not there is quiet
    fs::create_directory(marker);
    EXPECT_TRUE(marker_present(marker)) << "a folder counts";
}

// A check that follows links would report this marker as absent because the target is missing.
TEST(Marker, ADanglingLinkCounts) {
    fake::TempDir dir;
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto marker = dir.path() / "block-off";
    fs::create_symlink(dir.path() / "nowhere", marker);
    EXPECT_TRUE(marker_present(marker));
}

// Writes the two contents of the test below in turn, for ever, and says before each write that
// it begins: "writing <n>".
const fake::ChildJob write_for_ever("write-for-ever",
                                    [](const std::vector<std::string>& arguments) {
                                        if (arguments.size() != 1)
                                            return 2;
                                        // The argument is UTF-8. Going through u8string makes the
                                        // path decode it as such, where a plain string would be
                                        // read in the system's code page on Windows.
                                        const auto file = fs::path(std::u8string(
                                            arguments[0].begin(), arguments[0].end()));
                                        // These two texts must equal those in the test. They
                                        // differ in letter and in length, so a mix and a cut both
                                        // show.
                                        const std::string first(48 * 1024, 'a');
                                        const std::string second(96 * 1024, 'b');
                                        for (int i = 0;; ++i) {
                                            std::printf("writing %d\n", i);
                                            // Output to a pipe is buffered in blocks, so without
                                            // the flush the parent would not see the line when the
                                            // write begins.
                                            std::fflush(stdout);
                                            // Round 0 writes the second text because the parent
                                            // has already stored the first; from then on each
                                            // write changes the content.
                                            write_text(file, i % 2 ? first : second);
                                        }
                                    });

// A writer killed at any moment leaves the old or the new content, never a mix or a stub. Each
// round kills the child only after it has said that it writes (a child still starting would
// prove nothing), after its first to fourth write has begun; the temporaries that killed
// writes leave behind count the rounds where the kill landed inside a write.
TEST(WriteText, SurvivesBeingKilledMidWrite) {
    fake::TempDir dir;
    const auto file = dir.path() / "history.json";
    const std::string first(48 * 1024, 'a');
    const std::string second(96 * 1024, 'b');
    ASSERT_TRUE(write_text(file, first));
    const auto utf8 = file.u8string();
    const std::string file_argument(utf8.begin(), utf8.end());
    // The fixed seed keeps the generator's sequence the same from run to run; where in the write a
    // kill lands still varies.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> writes_begun(0, 3);
    const int rounds = 200;
    int killed_inside_a_write = 0;
    for (int round = 0; round < rounds; ++round) {
        auto child = fake::ChildProcess::start("write-for-ever", {file_argument});
        ASSERT_TRUE(child);
        const auto until = "writing " + std::to_string(writes_begun(random));
        std::string line;
        // The loop also stops when the child's output ends, and the comparison below tells that
        // from the expected line.
        while (child->read_line(line) && line != until) {
        }
        ASSERT_EQ(line, until) << "round " << round << ": the writer ended early";
        child->kill();
        // Waiting makes sure the process is gone before the file is read, and that its id no
        // longer counts as running when the sweep looks at it.
        child->wait();
        const auto content = bytes_of(file);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.size() << " bytes";
        const auto left =
            std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
        // One entry is the target itself; a second is the temporary of the interrupted write. It
        // is swept at once so that the next round starts again from one entry.
        if (left > 1) {
            ++killed_inside_a_write;
            remove_stale_temporaries({file});
            ASSERT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1)
                << "round " << round << ": the killed writer's temporary is stale";
        }
    }
    std::printf("[ rounds   ] %d of %d kills landed inside a write\n", killed_inside_a_write,
                rounds);
    // If no kill had landed inside a write, the rounds would have passed without testing anything.
    EXPECT_GT(killed_inside_a_write, 0);
}

}  // namespace
}  // namespace veska::host
