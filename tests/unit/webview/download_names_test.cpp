// The names downloads are saved under: a server's suggestion cleaned so the file stays inside
// the Downloads folder, and a path that never takes an existing file's place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "files/utf8_path.hpp"
#include "url/url.hpp"
#include "webview/pages/download_names.hpp"

namespace veska::webview {
namespace {

namespace fs = std::filesystem;
using files::path_from_utf8;
using files::utf8_of;

// Only the part after the last slash or backslash counts; control bytes, outer spaces and leading
// dots go. "...  .profile" mixes dots and spaces, so stripping all dots and then all spaces, once
// each, would still leave ".profile". When nothing remains, as with "folder/" or "..", the name is
// "download".
TEST(SafeFileName, CleansTheServersSuggestion) {
    struct Case {
        const char* suggested;
        const char* expected;
    };
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"Übersicht 2024.pdf", "Übersicht 2024.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/etc/shadow", "shadow"},
        {"C:\\Users\\x\\run.exe", "run.exe"},
        {"folder/", "download"},
        {".bashrc", "bashrc"},
        {"...  .profile", "profile"},
        {"..", "download"},
        {"bad\x01na\x1fme\x7f\n.txt", "badname.txt"},
        {"  padded name.txt  ", "padded name.txt"},
        {"", "download"},
        {"\t\r\n", "download"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_file_name(c.suggested), c.expected) << "suggested: " << c.suggested;
}

TEST(SafeFileName, LongNamesKeepTheirExtensionWithin200Bytes) {
    struct Case {
        const char* what;
        std::string suggested;
        const char* extension;
    };
    // 150 characters of two bytes are 300 bytes. The limit counts bytes, so a cut by characters
    // would let this name through whole.
    std::string umlauts;
    for (int i = 0; i < 150; ++i)
        umlauts += "ä";
    std::string euro_odd = "x";  // shifts the three-byte characters off the cut
    for (int i = 0; i < 100; ++i)
        euro_odd += "€";
    // Only the last extension has to survive, ".gz" and not ".tar.gz". A 250-byte tail after a dot
    // cannot fit, so that name is cut like one without an extension.
    const Case cases[] = {
        {"ascii", std::string(300, 'a') + ".txt", ".txt"},
        {"two-byte characters", umlauts + ".pdf", ".pdf"},
        {"three-byte characters", euro_odd + ".tar.gz", ".gz"},
        {"no extension", std::string(250, 'b'), ""},
        {"long extension is no extension", "c." + std::string(250, 'd'), ""},
    };
    for (const auto& c : cases) {
        const auto name = safe_file_name(c.suggested);
        EXPECT_LE(name.size(), 200u) << c.what;
        // The lower bound catches a cut that drops too much. Demanding exactly 200 would be wrong,
        // since no character may be split: "x", 65 euro signs and ".gz" make 1 + 195 + 3 = 199
        // bytes, and one more sign would make 202.
        EXPECT_GE(name.size(), 190u) << c.what;
        EXPECT_TRUE(url::is_valid_utf8(name)) << c.what;
        EXPECT_TRUE(name.ends_with(c.extension)) << c.what << ": " << name;
    }
}

TEST(SafeFileName, InvalidUtf8BecomesValidAndStaysWithinTheLimit) {
    struct Case {
        const char* what;
        std::string suggested;
    };
    // The limit has to hold after the repair: 199 invalid bytes plus ".txt" are 203 bytes as given
    // but 199 * 3 + 4 = 601 once replaced. Cutting first and repairing afterwards would overshoot.
    const Case cases[] = {
        {"latin-1 byte", "caf\xe9.txt"},
        {"cut sequence at the end", "name\xc3"},
        {"lone continuation bytes", "\x80\x80report.txt"},
        // Each invalid byte turns into a three-byte replacement character.
        {"many invalid bytes", std::string(199, '\xff') + ".txt"},
        {"invalid bytes after a long stem", std::string(196, 'a') + "\xfe\xfe\xfe\xfe.txt"},
    };
    for (const auto& c : cases) {
        const auto name = safe_file_name(c.suggested);
        EXPECT_TRUE(url::is_valid_utf8(name)) << c.what;
        EXPECT_LE(name.size(), 200u) << c.what;
        EXPECT_FALSE(name.empty()) << c.what;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.what;
    }
    EXPECT_EQ(safe_file_name("caf\xe9.txt"), "caf\uFFFD.txt");
}

class UniquePath : public ::testing::Test {
  protected:
    // The temporary stream closes at the end of the statement, so the content is written before
    // unique_path looks. On Windows a path built from a plain std::string would be read in the
    // system's code page, hence path_from_utf8.
    void make_file(const std::string& name, const std::string& content = "old") {
        std::ofstream(dir_.path() / path_from_utf8(name)) << content;
    }
    // Folder, names and paths are UTF-8, as the function takes and gives them.
    std::string folder() const { return utf8_of(dir_.path()); }
    std::string in_folder(const std::string& name) const {
        return utf8_of(dir_.path() / path_from_utf8(name));
    }

    fake::TempDir dir_;
};

TEST_F(UniquePath, TakesTheNameWhileItIsFree) {
    EXPECT_EQ(unique_path(folder(), "report.txt"), in_folder("report.txt"));
}

TEST_F(UniquePath, NumbersTheNameUntilOneIsFree) {
    struct Case {
        std::vector<std::string> existing;
        const char* name;
        const char* expected;
    };
    // Counting starts at 1 and the first gap wins, so "report (2).txt" alone does not push the
    // third case to 3. The number goes before the last extension only.
    const Case cases[] = {
        {{"report.txt"}, "report.txt", "report (1).txt"},
        {{"report.txt", "report (1).txt"}, "report.txt", "report (2).txt"},
        {{"report.txt", "report (2).txt"}, "report.txt", "report (1).txt"},
        {{"README"}, "README", "README (1)"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
        {{"Übersicht.pdf"}, "Übersicht.pdf", "Übersicht (1).pdf"},
    };
    for (const auto& c : cases) {
        // Each case needs its own folder: the second leaves "report (1).txt" behind, which the
        // third expects to be free.
        fake::TempDir dir;
        for (const auto& name : c.existing)
            std::ofstream(dir.path() / path_from_utf8(name)) << "old";
        EXPECT_EQ(unique_path(utf8_of(dir.path()), c.name),
                  utf8_of(dir.path() / path_from_utf8(c.expected)))
            << c.name;
    }
}

// A leftover partial file (of an earlier run that died) is never the next download's: its
// removal after a failure would take that file with it.
TEST_F(UniquePath, ANameWhosePartialFileExistsIsTaken) {
    make_file("report.txt.part", "left over");
    make_file("report (1).txt", "old");
    // "report.txt" is free itself but its ".part" is not, and "report (1).txt" exists, so 2 is the
    // first number with both the name and its partial file free.
    EXPECT_EQ(unique_path(folder(), "report.txt", ".part"), in_folder("report (2).txt"));
    EXPECT_EQ(unique_path(folder(), "report.txt"), in_folder("report.txt")) << "no suffix given";
    EXPECT_EQ(unique_path(folder(), "other.txt", ".part"), in_folder("other.txt"));
}

TEST_F(UniquePath, FoldersCountAsTaken) {
    fs::create_directory(dir_.path() / "report.txt");
    EXPECT_EQ(unique_path(folder(), "report.txt"), in_folder("report (1).txt"));
}

TEST_F(UniquePath, DanglingLinksCountAsTaken) {
    if (!fake::symlinks_work(dir_.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    fs::create_directory(dir_.path() / "report.txt");
    // fs::exists follows a link and says false when the target is missing, so the search has to
    // look at the link itself. Writing to such a path would create "nowhere" instead.
    fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "report (1).txt");
    EXPECT_EQ(unique_path(folder(), "report.txt"), in_folder("report (2).txt"));
}

TEST_F(UniquePath, NeverHandsOutAnExistingFile) {
    make_file("report.txt", "keep me");
    const auto path = unique_path(folder(), "report.txt");
    EXPECT_FALSE(fs::exists(path));
    std::ifstream existing(in_folder("report.txt"));
    std::string content;
    std::getline(existing, content);
    EXPECT_EQ(content, "keep me");
}

}  // namespace
}  // namespace veska::webview
