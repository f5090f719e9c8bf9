// The id of the one program per data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "host/instance_id.hpp"

namespace veska::host {
namespace {

namespace fs = std::filesystem;

// An application id as D-Bus takes it: at most 255 characters, at least two elements
// separated by dots, each of [A-Za-z0-9_-] and not starting with a digit.
bool valid_application_id(const std::string& id) {
    if (id.empty() || id.size() > 255 || id.find('.') == std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const auto end = id.find('.', start);
        const auto element = id.substr(start, end - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9'))
            return false;
        for (const char c : element) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Every path to one data folder must give one id, or two programs would write the same files.
TEST(ApplicationId, OneIdPerDataFolderWhateverThePath) {
    fake::TempDir dir;
    const auto folder = dir.path() / "local" / "Veska";
    const auto before = application_id(folder);  // not created yet, as at a first start
    fs::create_directories(folder);
    const auto id = application_id(folder);
    EXPECT_TRUE(valid_application_id(id)) << id;
    EXPECT_EQ(before, id);
    EXPECT_EQ(application_id(dir.path() / "local" / "x" / ".." / "Veska"), id);
    EXPECT_EQ(application_id(folder / ""), id);
    EXPECT_NE(application_id(dir.path() / "other" / "Veska"), id);
#ifndef _WIN32
    // Another folder here; on Windows the same one (names ignore case there), which this id does
    // not see yet: a Windows backend that keeps one program per folder must normalise the case.
    EXPECT_NE(application_id(dir.path() / "local" / "veska"), id);
#endif
    const auto odd = application_id(dir.path() / "\xff ä\n" / "Veska");
    EXPECT_TRUE(valid_application_id(odd)) << odd;
}

TEST(ApplicationId, OneIdThroughALinkToTheFolder) {
    fake::TempDir dir;
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto folder = dir.path() / "local" / "Veska";
    fs::create_directories(folder);
    fs::create_directory_symlink(dir.path() / "local", dir.path() / "link");
    EXPECT_EQ(application_id(dir.path() / "link" / "Veska"), application_id(folder));
}

TEST(ApplicationId, IsTheDigestOfTheRealPath) {
#ifdef _WIN32
    // "app.veska.Veska.f" and the first 128 bits of SHA-256("C:\\") in hexadecimal.
    EXPECT_EQ(application_id("C:\\"), "app.veska.Veska.f28f709d79730058e2a461518e34126da");
#else
    // "app.veska.Veska.f" and the first 128 bits of SHA-256("/") in hexadecimal.
    EXPECT_EQ(application_id("/"), "app.veska.Veska.f8a5edab282632443219e051e4ade2d1d");
#endif
}

}  // namespace
}  // namespace veska::host
