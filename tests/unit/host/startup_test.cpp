/*
 * Runs the host's whole start and end against a fake event loop, view factory and desktop. All of
 * them write to one recorder, so the order of steps across them can be compared as a single list.
 * A test prepares the data folder, queues events or sets `before_run`, calls `start()`, then
 * checks the exit code, the record and the files. A queued close request ends the run with 0;
 * without one the fake loop gives back `kStillRunning`.
 */
#include "host/startup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "fake/child_process.hpp"
#include "fake/fake_platform.hpp"
#include "fake/temp_dir.hpp"
#include "files/folder_lock.hpp"
#include "ui/page_resource.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

// A path as the contracts carry it: UTF-8.
std::string utf8(const fs::path& path) {
    // `u8string()` gives UTF-8 on each platform, where `string()` would use the system's narrow
    // encoding. Its characters are of type `char8_t`, hence the copy into a plain string.
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

class Startup : public ::testing::Test {
  protected:
    // The argument takes the place of the LOCALAPPDATA variable, with `nullopt` for one that is
    // not set.
    int start(std::optional<std::string> local_app_data) {
        return run(loop, views, desktop, std::move(local_app_data));
    }
    // Neither folder exists at first, so a start has to create the parents as well.
    std::string data() const { return utf8(dir.path() / "deep" / "er"); }

    // Must stay ahead of the three fakes: members are initialised in the order of their
    // declaration, and each fake is given this pointer.
    std::shared_ptr<fake::Recorder> recorder = std::make_shared<fake::Recorder>();
    fake::FakeEventLoop loop{recorder};
    fake::FakeWebViewFactory views{recorder};
    fake::FakeDesktop desktop{recorder};
    fake::TempDir dir;
};

// The tabs and the UI each get a web context with its own folder. The UI view is made before the
// loop runs and closed before `run` returns, which is why view 1 is gone afterwards.
TEST_F(Startup, RunsTheSequenceInOrderAndExitsWithZeroOnClose) {
    loop.push({platform::Event::Kind::CloseRequested, {}});
    EXPECT_EQ(start(data()), 0);
    const auto veska = dir.path() / "deep" / "er" / "Veska";
    EXPECT_TRUE(fs::is_directory(veska));
    EXPECT_EQ(recorder->calls, (Calls{"window Veska 1200x820 min 540x360", "proxy",
                                      "context " + utf8(veska / "Web") + " tabs",
                                      "context " + utf8(veska / "UI") + " ui",
                                      "create chrome ctx=" + utf8(veska / "UI") +
                                          " env=new ext=0 visible=1 bounds=0,0 1200x820 "
                                          "background=31,31,34,255 html -> #1",
                                      "run", "#1 closed"}));
    EXPECT_EQ(views.view(1), nullptr);
}

TEST_F(Startup, TheUiViewShowsTheEmbeddedPage) {
    // Used here to look at the options of the view being made; returning false lets the creation
    // go on.
    views.fail_when = [&](const webview::ViewOptions& options) {
        EXPECT_EQ(options.html, std::string(resources::ui_page()));
        // Two empty texts would also be equal, so this makes sure that there is a real page to
        // compare.
        EXPECT_GT(resources::ui_page().size(), 1000u);
        return false;
    };
    loop.push({platform::Event::Kind::Other, {}});
    EXPECT_EQ(start(data()), fake::FakeEventLoop::kStillRunning);
}

TEST_F(Startup, TheUiViewForwardsItsMessagesAndKeepsItsPage) {
    // The UI view exists only while the host runs, so it has to be driven from inside the loop.
    loop.before_run = [&] {
        auto* ui = views.view(1);
        ASSERT_NE(ui, nullptr);
        // The first load of a data address is let through as the view's own page. After that even
        // the same address is refused, so nothing can replace the page.
        EXPECT_TRUE(ui->fire_navigation("data:text/html;charset=utf-8;base64,PGI+"));
        EXPECT_FALSE(ui->fire_navigation("data:text/html;charset=utf-8;base64,PGI+"));
        EXPECT_FALSE(ui->fire_navigation("https://a.example/"));
        ui->fire_new_window("https://a.example/");
        ui->fire_web_message("ready");
        ui->fire_web_message("focus");
    };
    EXPECT_EQ(start(data()), fake::FakeEventLoop::kStillRunning);
    EXPECT_EQ(
        recorder->starting_with("#1 script"),
        (Calls{R"(#1 script receive(["prefs","{}"]))", R"(#1 script receive(["init",true,"[]"]))",
               R"(#1 script receive(["marks","[]"]))", R"(#1 script receive(["key",76]))"}));
    EXPECT_TRUE(recorder->starting_with("create").size() == 1)
        << "no window for the new-window request";
}

TEST_F(Startup, BlockOffDecidesTheFlag) {
    // Variant 0 has no `block-off`, 1 has one with the text `on`, 2 an empty file and 3 a folder
    // of that name. Whatever it holds, its presence alone turns blocking off.
    for (const int variant : {0, 1, 2, 3}) {
        fake::TempDir here;
        const auto veska = here.path() / "Veska";
        fs::create_directories(veska);
        if (variant == 1)
            std::ofstream(veska / "block-off") << "on";
        if (variant == 2)
            std::ofstream(veska / "block-off");
        if (variant == 3)
            fs::create_directory(veska / "block-off");
        // The loop is shared by the variants, so events left from the last run must not reach this
        // one.
        loop.events.clear();
        // The first answer to ready tells the flag; the page's "ready" arrives through the view.
        loop.sink->post("ready");
        EXPECT_EQ(start(utf8(here.path())), fake::FakeEventLoop::kStillRunning);
        std::string init;
        for (const auto& call : recorder->calls) {
            if (call.find("receive([\"init\"") != std::string::npos)
                init = call;
        }
        EXPECT_NE(init.find(variant == 0 ? "[\"init\",true," : "[\"init\",false,"),
                  std::string::npos)
            << variant << ": " << init;
        // Otherwise the search for `init` could find the answer of an earlier variant.
        recorder->clear();
    }
}

// A temporary's name carries the id of the process that wrote it. It is removed when that process
// is gone and the name belongs to a file of the host; `.notes.txt.tmp-` has the same form but a
// foreign name, so it stays.
TEST_F(Startup, RemovesTheTemporariesOfKilledWrites) {
    const auto gone = fake::gone_process_id();
    ASSERT_NE(gone, 0u);
    const auto veska = dir.path() / "deep" / "er" / "Veska";
    fs::create_directories(veska);
    const auto stale = veska / (".history.json.tmp-" + std::to_string(gone) + "-0");
    const auto other = veska / (".notes.txt.tmp-" + std::to_string(gone) + "-0");
    std::ofstream(stale) << "[";
    std::ofstream(other) << "x";
    loop.push({platform::Event::Kind::CloseRequested, {}});
    EXPECT_EQ(start(data()), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
}

// LOCALAPPDATA and every path the contracts carry are UTF-8, also where the system's own
// narrow encoding is another (Windows' ANSI code page): the folder is made, read and written
// under the name the user has, and the web contexts get that name.
TEST_F(Startup, ANonAsciiDataFolderIsUsedUnderItsName) {
    const auto home = dir.path() / u8"Jürgen Weiß";
    const auto veska = home / "Veska";
    fs::create_directories(veska);
    std::ofstream(veska / "favorites.json") << "[{\"url\":\"http://a.test/\"}]";
    // Posted before the start, both messages wait in the loop and are handled in this order once
    // it runs.
    loop.sink->post("ready");
    loop.sink->post("history 0 [{\"t\":\"ä\"}]");
    EXPECT_EQ(start(utf8(home)), fake::FakeEventLoop::kStillRunning);
    EXPECT_EQ(recorder->starting_with("context "),
              (Calls{"context " + utf8(veska / "Web") + " tabs",
                     "context " + utf8(veska / "UI") + " ui"}));
    EXPECT_EQ(recorder->starting_with(R"(#1 script receive(["marks")"),
              Calls{R"(#1 script receive(["marks","[{\"url\":\"http://a.test/\"}]"]))"});
    std::ifstream history(veska / "history.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(history), {}), "[{\"t\":\"ä\"}]");
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1)
        << "no second folder under another spelling";
}

TEST_F(Startup, FailuresEndWith101) {
    {
        loop.fail_window = true;
        EXPECT_EQ(start(data()), kExitStartupFailed);
        // Put back at once, or the starts below would fail at the window and prove nothing about
        // their own cause.
        loop.fail_window = false;
    }
    EXPECT_EQ(start(std::nullopt), kExitStartupFailed);
    {
        // First a plain file stands where the data folder should be, then one where `Veska` itself
        // should be. In neither case can the folder be made.
        std::ofstream(dir.path() / "file");
        EXPECT_EQ(start(utf8(dir.path() / "file")), kExitStartupFailed);
        fs::create_directories(dir.path() / "x");
        std::ofstream(dir.path() / "x" / "Veska");
        EXPECT_EQ(start(utf8(dir.path() / "x")), kExitStartupFailed);
    }
    views.fail_creations = 1;
    recorder->clear();
    EXPECT_EQ(start(data()), kExitStartupFailed);
    // A start that fails must not get as far as the event loop.
    EXPECT_TRUE(recorder->starting_with("run").empty());
}

// A user who starts the program from a terminal sees why it ended: one line with the step that
// failed and the cause the component gave.
TEST_F(Startup, AFailurePrintsItsStepAndCause) {
    // Fails one creation only, so the second start below gets past this setting and stops at the
    // window instead.
    views.fail_creations = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(data()), kExitStartupFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "veska: cannot create the UI web view: the fake was told to fail (error -7)\n");
    loop.fail_window = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(data()), kExitStartupFailed);
    const auto line = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(line.starts_with("veska: cannot create the window: ")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

// Two programs on one data folder would each write its own history over the other's. One that
// finds the folder held (by a program on another session bus, or reached by another path) tells
// the user and ends, before it shows a window or touches a file.
TEST_F(Startup, AFolderHeldByAnotherProgramIsLeftAloneWithAMessage) {
    const auto gone = fake::gone_process_id();
    ASSERT_NE(gone, 0u);
    const auto veska = dir.path() / "deep" / "er" / "Veska";
    fs::create_directories(veska);
    // Serves as a probe: an ordinary start would remove this file, so finding it afterwards shows
    // that the clean-up did not run.
    const auto stale = veska / (".history.json.tmp-" + std::to_string(gone) + "-0");
    std::ofstream(stale) << "[";
    // Held by this same process, so the lock has to refuse a second holder within one process too.
    // Moving it into a local of an inner block further down releases it.
    auto other = files::FolderLock::take(veska);
    ASSERT_EQ(other.state(), files::FolderLockState::Locked);
    loop.push({platform::Event::Kind::CloseRequested, {}});
    testing::internal::CaptureStderr();
    // A held folder is not a failure: the exit code is 0, not `kExitStartupFailed`.
    EXPECT_EQ(start(data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Veska läuft bereits mit diesem Datenordner.\n");
    EXPECT_EQ(recorder->calls,
              Calls{"desktop message Veska läuft bereits mit diesem Datenordner."});
    EXPECT_TRUE(fs::exists(stale)) << "nothing in the folder is touched";

    // Once the other program has ended, the folder is this one's, for as long as it runs.
    { [[maybe_unused]] auto ended = std::move(other); }
    recorder->clear();
    loop.before_run = [&] {
        EXPECT_EQ(files::FolderLock::take(veska).state(), files::FolderLockState::InUse);
    };
    // No new event is pushed. The first start ended before its loop ran, so its close request is
    // still queued and ends this run with 0.
    EXPECT_EQ(start(data()), 0);
    EXPECT_EQ(recorder->calls.front(), "window Veska 1200x820 min 540x360");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(files::FolderLock::take(veska).state(), files::FolderLockState::Locked)
        << "released at the end";
}

// The window's size is in physical pixels and the view's bounds are divided by the scale: 1800 /
// 1.5 = 1200 and 1230 / 1.5 = 820. A height of 0 is raised to 1, while a width of 0 stays.
TEST_F(Startup, UiBoundsFollowTheScaleAndNeverZeroHigh) {
    const struct {
        platform::ClientSize size;
        double scale;
        const char* bounds;
    } cases[] = {{{1800, 1230}, 1.5, "bounds=0,0 1200x820"},
                 {{700, 0}, 1.0, "bounds=0,0 700x1"},
                 {{0, 0}, 1.0, "bounds=0,0 0x1"}};
    for (const auto& c : cases) {
        loop.window_size = c.size;
        loop.window_scale = c.scale;
        recorder->clear();
        start(data());
        const auto creates = recorder->starting_with("create");
        // Stops the test here if no view was made, since `creates[0]` is read next.
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_NE(creates[0].find(c.bounds), std::string::npos) << creates[0];
    }
}

}  // namespace
}  // namespace veska::host
