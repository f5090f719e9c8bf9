// The files layer: UTF-8 paths, the one atomic write in folders of any name, and the readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake/temp_dir.hpp"
#include "files/atomic_write.hpp"
#include "files/read_file.hpp"
#include "files/utf8_path.hpp"

namespace veska::files {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::ptrdiff_t entries_in(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Names as users have them: what the system's narrow encoding (Windows' ANSI code page) would
// garble or lose.
constexpr const char* kNames[] = {"Jürgen", "Weiß Straße", "Ελληνικά", "日本語", "emoji 🙂"};

TEST(Utf8Path, NamesSurviveTheWayThroughTheSystem) {
    fake::TempDir dir;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const auto path = dir.path() / path_from_utf8(name);
        EXPECT_EQ(utf8_of(path.filename()), name);
        ASSERT_TRUE(fs::create_directory(path));
        // What the system lists under the folder is the same name again.
        bool listed = false;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            listed = listed || utf8_of(entry.path().filename()) == name;
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(utf8_of(path_from_utf8("a") / path_from_utf8("b")), utf8_of(fs::path("a") / "b"));
    EXPECT_EQ(utf8_of(path_from_utf8("")), "");
}

// The first save makes the file, every later one replaces it (std::rename cannot do that on
// Windows), in a folder of a non-ASCII name; nothing else is left in the folder.
TEST(WriteAtomically, FirstAndLaterSavesInAFolderOfAnyName) {
    fake::TempDir dir;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const auto folder = dir.path() / path_from_utf8(name);
        fs::create_directory(folder);
        const auto file = folder / "history.json";
        ASSERT_TRUE(write_atomically(file, "[1]"));
        ASSERT_TRUE(write_atomically(file, "[1,2]"));
        ASSERT_TRUE(write_atomically(file, "[]"));
        EXPECT_EQ(bytes_of(file), "[]");
        std::string read;
        EXPECT_EQ(read_file(file, read), Read::Done);
        EXPECT_EQ(read, "[]");
        EXPECT_EQ(entries_in(folder), 1);
    }
}

TEST(WriteAtomically, BytesArriveAsTheyAre) {
    fake::TempDir dir;
    const auto file = dir.path() / "f";
    // No line-end translation, zero bytes and a large text whole.
    const std::string cases[] = {"a\nb\r\nc\n", std::string("x\0y\x1a", 4),
                                 std::string(3 << 20, 'z')};
    for (const auto& text : cases) {
        ASSERT_TRUE(write_atomically(file, text));
        EXPECT_EQ(bytes_of(file), text);
    }
}

#ifndef _WIN32
TEST(WriteAtomically, ANewFileGetsTheModeGiven) {
    fake::TempDir dir;
    const auto file = dir.path() / "extensions.json";
    ASSERT_TRUE(write_atomically(file, "[]", 0600));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST(ReadRegularFile, ReadsOnlyARegularFileWithinTheLimit) {
    fake::TempDir dir;
    const auto file = dir.path() / "a.js";
    std::ofstream(file, std::ios::binary) << "12345";
    EXPECT_EQ(read_regular_file(file, 5), "12345");
    EXPECT_EQ(read_regular_file(file, 4), std::nullopt);
    std::ofstream(dir.path() / "empty", std::ios::binary).flush();
    EXPECT_EQ(read_regular_file(dir.path() / "empty", 0), "");
    EXPECT_EQ(read_regular_file(dir.path() / "missing", 100), std::nullopt);
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(read_regular_file(dir.path() / "folder", 100), std::nullopt);
}

TEST(ReadFile, MissingFailedOrDone) {
    fake::TempDir dir;
    std::string bytes = "kept ";
    EXPECT_EQ(read_file(dir.path() / "missing", bytes), Read::Missing);
    EXPECT_EQ(read_file(dir.path() / "gone" / "missing", bytes), Read::Missing);
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(read_file(dir.path() / "folder", bytes), Read::Failed);
    std::ofstream(dir.path() / "f", std::ios::binary) << "new";
    EXPECT_EQ(read_file(dir.path() / "f", bytes), Read::Done);
    EXPECT_EQ(bytes, "kept new") << "appended";
}

}  // namespace
}  // namespace veska::files
