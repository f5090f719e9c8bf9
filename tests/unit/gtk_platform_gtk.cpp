// Helpers of the GTK platform: the names downloads are saved under, the Windows key codes
// that key presses of a tab are reported with, the application id of a data folder, the view
// factory's refusal of a view whose role does not fit its context, and the browser's own error
// page.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake/temp_dir.hpp"
#include "platform/gtk/browser_keys.hpp"
#include "platform/gtk/committed_address.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/event_loop.hpp"
#include "platform/gtk/key_event.hpp"
#include "platform/gtk/notice_pages.hpp"
#include "platform/gtk/script_dialog_guard.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/user_activation.hpp"
#include "platform/gtk/view_factory.hpp"

namespace veska::gtk {
namespace {

namespace fs = std::filesystem;

// Passing the size makes an embedded NUL count as invalid; with -1 the check would stop there and
// accept the rest unseen.
bool valid_utf8(const std::string& text) {
    return g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

// --- download names -------------------------------------------------------------------------

TEST(SafeFileName, CleansTheServersSuggestion) {
    struct Case {
        const char* suggested;
        const char* expected;
    };
    // What counts is the part after the last slash or backslash, without control characters, outer
    // spaces and leading dots. "...  .profile" shows that dots and spaces are stripped as one
    // mixed run. If nothing remains, as with "folder/" or "..", the name becomes "download".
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
    // 150 characters of two bytes make 300 bytes, so the limit is passed although there are fewer
    // than 200 characters.
    std::string umlauts;
    for (int i = 0; i < 150; ++i)
        umlauts += "ä";
    std::string euro_odd = "x";  // shifts the three-byte characters off the cut
    for (int i = 0; i < 100; ++i)
        euro_odd += "€";
    // For ".gz" 197 of the 200 bytes remain, and at most 1 + 65 * 3 = 196 of them can be filled
    // with whole characters. A dot followed by 250 letters is not kept as an extension, as it
    // would leave no room for a stem.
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
        // Keeps the shortening from taking more than it must: backing up to a character border
        // costs two bytes at most here.
        EXPECT_GE(name.size(), 190u) << c.what;
        EXPECT_TRUE(valid_utf8(name)) << c.what;
        // Every string ends with an empty one, so the two cases without an extension rest on the
        // checks of length and encoding.
        EXPECT_TRUE(name.ends_with(c.extension)) << c.what << ": " << name;
    }
}

TEST(SafeFileName, InvalidUtf8BecomesValidAndStaysWithinTheLimit) {
    struct Case {
        const char* what;
        std::string suggested;
    };
    // 199 invalid bytes grow to 597 when replaced, so the limit has to hold for the repaired name.
    // Cutting first and repairing afterwards would exceed it.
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
        EXPECT_TRUE(valid_utf8(name)) << c.what;
        EXPECT_LE(name.size(), 200u) << c.what;
        EXPECT_FALSE(name.empty()) << c.what;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.what;
    }
    // Pins the repair itself: the bad byte is replaced in place, neither dropped nor taken for
    // Latin-1.
    EXPECT_EQ(safe_file_name("caf\xe9.txt"), "caf\uFFFD.txt");
}

class UniquePath : public ::testing::Test {
  protected:
    // The temporary stream is closed when the statement ends, so the file is there for the next
    // call.
    void make_file(const std::string& name, const std::string& content = "old") {
        std::ofstream(dir_.path() / name) << content;
    }
    std::string folder() const { return dir_.path().string(); }
    std::string in_folder(const std::string& name) const { return (dir_.path() / name).string(); }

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
    // The number goes before the last dot, or at the end when there is none, so "archive.tar.gz"
    // becomes "archive.tar (1).gz". Counting starts at 1 and takes the first gap: with "report
    // (2).txt" present but not "(1)", the answer is "(1)".
    const Case cases[] = {
        {{"report.txt"}, "report.txt", "report (1).txt"},
        {{"report.txt", "report (1).txt"}, "report.txt", "report (2).txt"},
        {{"report.txt", "report (2).txt"}, "report.txt", "report (1).txt"},
        {{"README"}, "README", "README (1)"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
    };
    for (const auto& c : cases) {
        // A folder for each case, since files left by an earlier one would count as taken and
        // shift the numbers.
        fake::TempDir dir;
        for (const auto& name : c.existing)
            std::ofstream(dir.path() / name) << "old";
        EXPECT_EQ(unique_path(dir.path().string(), c.name), (dir.path() / c.expected).string())
            << c.name;
    }
}

TEST_F(UniquePath, FoldersAndDanglingLinksCountAsTaken) {
    fs::create_directory(dir_.path() / "report.txt");
    // fs::exists follows links and reports false for this one. Going by that alone would hand out
    // the link's name, and a download written there would end up at its target.
    fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "report (1).txt");
    EXPECT_EQ(unique_path(folder(), "report.txt"), in_folder("report (2).txt"));
}

TEST_F(UniquePath, NeverHandsOutAnExistingFile) {
    make_file("report.txt", "keep me");
    const auto path = unique_path(folder(), "report.txt");
    // unique_path picks a name without creating the file, so the name is free only until someone
    // else takes it.
    EXPECT_FALSE(fs::exists(path));
    std::ifstream existing(in_folder("report.txt"));
    std::string content;
    std::getline(existing, content);
    EXPECT_EQ(content, "keep me");
}

// --- key codes --------------------------------------------------------------------------------

TEST(WindowsKeyCode, MapsKeyvals) {
    struct Case {
        guint keyval;
        std::uint32_t code;
    };
    // Letters of both cases give the code of the capital, digits their ASCII code, and function
    // keys count up from F1: F24 is 112 + 23 = 135. Zero means that there is no code.
    // GDK_KEY_exclam gets it here because a keyval alone does not tell which key was pressed.
    const Case cases[] = {
        {GDK_KEY_a, 65},      {GDK_KEY_z, 90},      {GDK_KEY_A, 65},           {GDK_KEY_T, 84},
        {GDK_KEY_Z, 90},      {GDK_KEY_Tab, 9},     {GDK_KEY_ISO_Left_Tab, 9}, {GDK_KEY_KP_Tab, 9},
        {GDK_KEY_0, 48},      {GDK_KEY_9, 57},      {GDK_KEY_F1, 112},         {GDK_KEY_F5, 116},
        {GDK_KEY_F24, 135},   {GDK_KEY_Return, 13}, {GDK_KEY_Escape, 27},      {GDK_KEY_Left, 37},
        {GDK_KEY_Right, 39},  {GDK_KEY_Delete, 46}, {GDK_KEY_adiaeresis, 0},   {GDK_KEY_exclam, 0},
        {GDK_KEY_Shift_L, 0}, {GDK_KEY_Back, 166},  {GDK_KEY_Forward, 167},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_key_code(c.keyval), c.code)
            << gdk_keyval_name(c.keyval) << " (" << c.keyval << ")";
    }
}

// A press of the hardware key whose unshifted keyval is given, reporting keyval and state.
GdkEventKey press(GdkKeymap* keymap, guint unshifted, guint keyval, guint state) {
    // Zeroed and on the stack, so fields not set below are null or 0, and the event must not be
    // passed to gdk_event_free.
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = keyval;
    event.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // A keyval may sit on several keys, levels and layouts; on success the array has at least one
    // entry and belongs to the caller.
    if (!gdk_keymap_get_entries_for_keyval(keymap, unshifted, &keys, &count)) {
        // An ASSERT would not compile in a function that returns a value. The failure is recorded,
        // and the event goes back without a hardware key.
        ADD_FAILURE() << "no key for " << gdk_keyval_name(unshifted);
        return event;
    }
    gint level0 = 0;
    // Looks for the entry that needs no modifier (level 0), as that is the key meant by
    // "unshifted". If there is none, the loop stops at the last entry and never runs past the
    // array.
    while (level0 + 1 < count && keys[level0].level != 0)
        ++level0;
    event.hardware_keycode = static_cast<guint16>(keys[level0].keycode);
    event.group = static_cast<guint8>(keys[level0].group);
    // Freed only after the key code and the group have been copied out of it.
    g_free(keys);
    return event;
}

// A key press with Shift or Caps Lock reports the code of its unshifted key: Shift+T is 84, not
// nothing, and Shift+Tab is Tab. Needs the display's keymap for the hardware key codes.
TEST(WindowsKeyCode, KeyPressesUseTheUnshiftedKey) {
    GdkDisplay* display = gdk_display_get_default();
    // Null when gtk_init_check in main found no display.
    if (!display)
        GTEST_SKIP() << "no display";
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    struct Case {
        guint unshifted;  // finds the hardware key
        guint keyval;     // what the press reports
        guint state;
        std::uint32_t code;
    };
    // The first column finds the physical key, the second is what GDK reports for it. Shift+1
    // reports "exclam", which has no code of its own, yet the press must give 49, the code of the
    // 1 key.
    const Case cases[] = {
        {GDK_KEY_t, GDK_KEY_t, 0, 84},
        {GDK_KEY_t, GDK_KEY_T, GDK_SHIFT_MASK, 84},
        {GDK_KEY_t, GDK_KEY_T, GDK_LOCK_MASK, 84},
        {GDK_KEY_t, GDK_KEY_T, GDK_SHIFT_MASK | GDK_CONTROL_MASK, 84},
        {GDK_KEY_Tab, GDK_KEY_Tab, GDK_CONTROL_MASK, 9},
        {GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK | GDK_CONTROL_MASK, 9},
        {GDK_KEY_1, GDK_KEY_exclam, GDK_SHIFT_MASK, 49},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_key_code(press(keymap, c.unshifted, c.keyval, c.state)), c.code)
            << gdk_keyval_name(c.keyval);
    }
}

// --- browser keys -----------------------------------------------------------------------------

// Reload, history and Escape (stop) act only once the page has left them unused, find and print
// before the page; each with exactly its modifiers; key releases never act.
TEST(BrowserKeys, ActionsByKeyModifiersAndStage) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        GTEST_SKIP() << "no display";
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    constexpr guint kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK;
    using enum BrowserAction;
    struct Case {
        const char* what;
        guint unshifted;
        guint keyval;
        guint state;
        BrowserAction unused;         // at KeyStage::PageUnused
        // The default lets rows that do nothing before the page leave the column out.
        BrowserAction before = None;  // at KeyStage::BeforePage
    };
    // No row acts at both stages, since one press passes through both and would act twice. Caps
    // Lock is ignored, so Ctrl+F still finds with it on, while an additional Alt turns Ctrl+R off.
    // Shift is tolerated with Alt+Left but not with Escape or Ctrl+F. Plain F5 is the one reload
    // that may use the cache.
    const Case cases[] = {
        {"F5", GDK_KEY_F5, GDK_KEY_F5, 0, Reload},
        {"Ctrl+F5", GDK_KEY_F5, GDK_KEY_F5, kCtrl, ReloadBypassingCache},
        {"Shift+F5", GDK_KEY_F5, GDK_KEY_F5, kShift, ReloadBypassingCache},
        {"Ctrl+Shift+F5", GDK_KEY_F5, GDK_KEY_F5, kCtrl | kShift, ReloadBypassingCache},
        {"Alt+F5", GDK_KEY_F5, GDK_KEY_F5, kAlt, None},
        {"Ctrl+R", GDK_KEY_r, GDK_KEY_r, kCtrl, ReloadBypassingCache},
        {"Ctrl+Shift+R", GDK_KEY_r, GDK_KEY_R, kCtrl | kShift, ReloadBypassingCache},
        {"R", GDK_KEY_r, GDK_KEY_r, 0, None},
        {"Ctrl+Alt+R", GDK_KEY_r, GDK_KEY_r, kCtrl | kAlt, None},
        {"Alt+Left", GDK_KEY_Left, GDK_KEY_Left, kAlt, Back},
        {"Alt+Shift+Left", GDK_KEY_Left, GDK_KEY_Left, kAlt | kShift, Back},
        {"Ctrl+Alt+Left", GDK_KEY_Left, GDK_KEY_Left, kCtrl | kAlt, None},
        {"Left", GDK_KEY_Left, GDK_KEY_Left, 0, None},
        {"Alt+Right", GDK_KEY_Right, GDK_KEY_Right, kAlt, Forward},
        {"Ctrl+L", GDK_KEY_l, GDK_KEY_l, kCtrl, None},
        {"Ctrl+F", GDK_KEY_f, GDK_KEY_f, kCtrl, None, Find},
        {"Ctrl+F, Caps Lock", GDK_KEY_f, GDK_KEY_F, kCtrl | GDK_LOCK_MASK, None, Find},
        {"Ctrl+Shift+F", GDK_KEY_f, GDK_KEY_F, kCtrl | kShift, None},
        {"F", GDK_KEY_f, GDK_KEY_f, 0, None},
        {"Ctrl+P", GDK_KEY_p, GDK_KEY_p, kCtrl, None, Print},
        {"Ctrl+Alt+P", GDK_KEY_p, GDK_KEY_p, kCtrl | kAlt, None},
        {"F3", GDK_KEY_F3, GDK_KEY_F3, 0, None, FindNext},
        {"Shift+F3", GDK_KEY_F3, GDK_KEY_F3, kShift, None, FindPrevious},
        {"Ctrl+F3", GDK_KEY_F3, GDK_KEY_F3, kCtrl, None},
        {"Escape", GDK_KEY_Escape, GDK_KEY_Escape, 0, Stop},
        {"Shift+Escape", GDK_KEY_Escape, GDK_KEY_Escape, kShift, None},
    };
    for (const auto& c : cases) {
        // Not const, because the same event is turned into a release below; everything but its
        // type stays equal.
        auto event = press(keymap, c.unshifted, c.keyval, c.state);
        EXPECT_EQ(browser_action(event, KeyStage::PageUnused), c.unused) << c.what;
        EXPECT_EQ(browser_action(event, KeyStage::BeforePage), c.before) << c.what;
        event.type = GDK_KEY_RELEASE;
        EXPECT_EQ(browser_action(event, KeyStage::PageUnused), None) << c.what << " released";
        EXPECT_EQ(browser_action(event, KeyStage::BeforePage), None) << c.what << " released";
    }
}

// --- a tab's own keys, user input, page dialogs ---------------------------------------------

TEST(UserActivation, OneRequestPerRecentInput) {
    // Times are microseconds handed in by the caller, so the test needs no clock and no waiting.
    constexpr std::int64_t second = 1'000'000;
    UserActivation activation;
    EXPECT_FALSE(activation.consume(10 * second)) << "no input yet";
    activation.note_input(10 * second);
    EXPECT_TRUE(activation.consume(10 * second + second / 2));
    EXPECT_FALSE(activation.consume(10 * second + second)) << "spent by the first request";
    // New input arms it again after the earlier one was spent.
    activation.note_input(20 * second);
    // One microsecond past the lifetime, counted from the input and not from the last request.
    EXPECT_FALSE(activation.consume(20 * second + UserActivation::kLifetimeUs + 1)) << "too old";
    activation.note_input(30 * second);
    activation.note_input(31 * second);  // presses do not add up
    // The second input replaces the first: after two presses one request passes and the next is
    // refused.
    EXPECT_TRUE(activation.consume(31 * second));
    EXPECT_FALSE(activation.consume(31 * second));
}

TEST(ScriptDialogGuard, QuickDialogsStopUntilTheNextDocument) {
    constexpr std::int64_t second = 1'000'000;
    struct Case {
        const char* name;
        std::vector<std::int64_t> requests;  // times of the page's dialogs
        // One entry for each request, in the same order.
        std::vector<bool> shown;
    };
    // Three dialogs in quick succession are shown and the fourth is refused. A gap of three
    // seconds starts the count again: after 0, 1 and 2 s the dialog at 5 s is the first of a new
    // run, so 8 s is the fourth. Once refused, waiting does not help, as the loop's dialog at 30 s
    // shows.
    const Case cases[] = {
        {"read at a reader's pace",
         {0, 3 * second, 6 * second, 9 * second, 12 * second},
         {true, true, true, true, true}},
        {"a loop",
         {0, second / 2, second, 3 * second / 2, 2 * second, 30 * second},
         {true, true, true, false, false, false}},
        {"a pause starts the count again",
         {0, second, 2 * second, 5 * second, 6 * second, 7 * second, 8 * second},
         {true, true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        ScriptDialogGuard guard;
        for (std::size_t i = 0; i < c.requests.size(); ++i)
            EXPECT_EQ(guard.allow(c.requests[i]), c.shown[i]) << c.name << ", dialog " << i;
        guard.new_document();
        // Only a tenth of a second after the last dialog, so it is the new document that allows
        // this one and not a pause.
        EXPECT_TRUE(guard.allow(c.requests.back() + second / 10)) << c.name;
    }
}

// --- application id ---------------------------------------------------------------------------

// Every path to one data folder must give one id, or two programs would write the same files.
// The context decides sandbox, request blocking and extensions, so a view whose role does not
// fit its context is refused before anything is made: a tab in the UI context would show sites
// unsandboxed and unfiltered.
TEST(ViewFactory, RefusesAViewWhoseRoleDoesNotFitItsContext) {
    if (!gdk_display_get_default())
        GTEST_SKIP() << "no display";
    fake::TempDir dir;
    // Declared before the window it creates and the view factory, so it is destroyed after both.
    GtkEventLoop loop;
    auto window = loop.create_window({"Veska", 400, 300, 100, 100});
    ASSERT_TRUE(window.ok());
    GtkWebViewFactory views;
    // The mismatched pairs: views for sites or extensions in the UI context, and the browser's own
    // interface in the context of the tabs.
    const struct {
        webview::ViewRole role;
        webview::ContextKind kind;
    } cases[] = {
        {webview::ViewRole::Tab, webview::ContextKind::Ui},
        {webview::ViewRole::ExtensionHost, webview::ContextKind::Ui},
        {webview::ViewRole::Chrome, webview::ContextKind::Tabs},
    };
    for (const auto& c : cases) {
        webview::ViewOptions options;
        options.role = c.role;
        // Parent and context are valid ones, which leaves the role as the reason for the refusal.
        options.parent = window->get();
        options.context = views.create_context((dir.path() / "ctx").string(), c.kind);
        options.visible = false;
        const auto view = views.create(options, {});
        // Has to stop the test on failure, because error() below is meaningful only for a refused
        // view.
        ASSERT_FALSE(view.ok()) << static_cast<int>(c.role);
        EXPECT_EQ(view.error().code, kInvalidState.code);
    }
}

TEST(ApplicationId, OneIdPerDataFolderWhateverThePath) {
    fake::TempDir dir;
    const auto folder = dir.path() / "local" / "Veska";
    // Must equal the later id: otherwise a first start, which names itself before the folder
    // exists, and a second start would not recognise each other.
    const auto before = application_id(folder);  // not created yet, as at a first start
    fs::create_directories(folder);
    fs::create_directory_symlink(dir.path() / "local", dir.path() / "link");
    const auto id = application_id(folder);
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
    EXPECT_EQ(before, id);
    EXPECT_EQ(application_id(dir.path() / "link" / "Veska"), id);
    // "x" does not exist, so the path cannot be resolved by fs::canonical, which fails on missing
    // parts.
    EXPECT_EQ(application_id(dir.path() / "local" / "x" / ".." / "Veska"), id);
    // Appending an empty path adds a trailing separator, which must not count as a different
    // folder.
    EXPECT_EQ(application_id(folder / ""), id);
    EXPECT_NE(application_id(dir.path() / "other" / "Veska"), id);
    // Names differing in case are separate folders on Linux, so folding the case would let two
    // data folders share one id.
    EXPECT_NE(application_id(dir.path() / "local" / "veska"), id);
    // An invalid byte, a space, an umlaut and a newline are all barred from application ids, so
    // the path cannot go into the id as it is.
    const auto odd = application_id(dir.path() / "\xff ä\n" / "Veska");
    EXPECT_TRUE(g_application_id_is_valid(odd.c_str())) << odd;
}

// --- committed addresses -------------------------------------------------------------------

// What a view reports as its address through the signals WebKit gives for each kind of load (as
// WebKitGTK 2.50 orders them): only committed documents and their same-document changes.
TEST(CommittedAddress, ReportsOnlyCommittedAddresses) {
    // One signal or call in the order a view would see it. The kind decides which fields matter:
    // Load uses event and uri, Fail uses event, Uri uses uri, loading and reported, and Request
    // uses none.
    struct Step {
        enum { Request, Load, Fail, Uri } kind;
        WebKitLoadEvent event = WEBKIT_LOAD_STARTED;
        const char* uri = nullptr;
        bool loading = false;
        bool reported = false;  // for Uri steps
    };
    const char* a = "http://a.test/";
    // A complete load of a, which puts every case on a committed page. Its Uri step expects no
    // report, because the address is set while the load is still pending. The {} there merely
    // fills the unused event.
    const std::vector<Step> committed_a = {{Step::Request},
                                           {Step::Uri, {}, a, true},
                                           {Step::Load, WEBKIT_LOAD_STARTED, a},
                                           {Step::Load, WEBKIT_LOAD_COMMITTED, a},
                                           {Step::Load, WEBKIT_LOAD_FINISHED, a}};
    struct Case {
        const char* what;
        std::vector<Step> steps;  // after committed_a
        const char* address;
    };
    // In the blocked redirect the address changes to ad.test while loading and is held back. It
    // then returns to a with loading false, which is reported, and the failure leaves a in place.
    // In the redirect that commits, the new address counts from WEBKIT_LOAD_COMMITTED on. A
    // failure after that point does not bring the old one back, as the last case shows.
    const Case cases[] = {
        {"a typed address that commits", {}, a},
        {"a redirect to a blocked host",
         {{Step::Load, WEBKIT_LOAD_STARTED, a},
          {Step::Uri, {}, "http://ad.test/landing", true, false},
          {Step::Uri, {}, a, false, true},
          {Step::Fail, WEBKIT_LOAD_STARTED}},
         a},
        {"a redirect that commits",
         {{Step::Load, WEBKIT_LOAD_STARTED, a},
          {Step::Uri, {}, "http://a.test/b", true, false},
          {Step::Load, WEBKIT_LOAD_REDIRECTED, "http://a.test/b"},
          {Step::Load, WEBKIT_LOAD_COMMITTED, "http://a.test/b"}},
         "http://a.test/b"},
        {"a typed address that downloads",
         {{Step::Request},
          {Step::Uri, {}, "http://a.test/f.bin", true, false},
          {Step::Load, WEBKIT_LOAD_STARTED, "http://a.test/f.bin"},
          {Step::Uri, {}, a, false, true},
          {Step::Fail, WEBKIT_LOAD_STARTED}},
         a},
        {"a typed address refused before it starts",
         {{Step::Request},
          {Step::Uri, {}, "http://ad.test/", true, false},
          {Step::Uri, {}, a, false, true}},
         a},
        {"pushState and a fragment",
         {{Step::Uri, {}, "http://a.test/p", false, true},
          {Step::Uri, {}, "http://a.test/p#x", false, true}},
         "http://a.test/p#x"},
        {"the web process ended", {{Step::Uri, {}, "", false, false}}, a},
        {"a failure after the commit keeps the new address",
         {{Step::Load, WEBKIT_LOAD_STARTED, a},
          {Step::Load, WEBKIT_LOAD_COMMITTED, "http://a.test/c"},
          {Step::Fail, WEBKIT_LOAD_COMMITTED}},
         "http://a.test/c"},
    };
    for (const auto& c : cases) {
        CommittedAddress address;
        // A copy, so that steps appended for one case do not carry over into the next.
        auto steps = committed_a;
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& step = steps[i];
            switch (step.kind) {
                case Step::Request:
                    address.load_requested();
                    break;
                case Step::Load:
                    address.load_changed(step.event, step.uri);
                    break;
                case Step::Fail:
                    address.load_failed(step.event);
                    break;
                case Step::Uri:
                    // Only address changes give an answer to check; the other calls show their
                    // effect in later Uri steps and in uri() at the end.
                    EXPECT_EQ(address.uri_changed(step.uri, step.loading), step.reported)
                        << c.what << ", step " << i;
                    break;
            }
        }
        EXPECT_EQ(address.uri(), c.address) << c.what;
    }
    // Without a committed page there is nothing to fall back on, so neither the pending address
    // nor an empty one may be reported.
    CommittedAddress fresh;
    fresh.load_requested();
    EXPECT_FALSE(fresh.uri_changed("http://ad.test/", true));
    EXPECT_FALSE(fresh.uri_changed("", false));
    EXPECT_EQ(fresh.uri(), "") << "nothing committed yet";
}

// --- the error page -----------------------------------------------------------------------------

TEST(ErrorPage, WhichFailuresShowItAndWhy) {
    // An empty reason does not mean that the page stays hidden: WEBKIT_NETWORK_ERROR_FAILED shows
    // it without an explanation. Whether to show it and what to say are therefore checked
    // separately. The codes count only together with their domain, since each domain numbers its
    // own.
    struct Case {
        const char* what;
        GQuark domain;
        int code;
        bool shown;
        const char* reason;
    };
    // The first two as WebKit reports them through a proxy (refused, answer cut off).
    const Case cases[] = {
        {"proxy or server refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true,
         "Die Verbindung wurde abgelehnt."},
        {"connection closed before the answer", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, true,
         "Die Verbindung wurde unterbrochen."},
        {"name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true,
         "Der Servername wurde nicht gefunden."},
        {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true,
         "Eine sichere Verbindung zum Server war nicht möglich."},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true,
         "Der Server hat nicht rechtzeitig geantwortet."},
        {"restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
         true, "Verbindungen zu diesem Port sind gesperrt."},
        {"some other failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, true, ""},
        {"cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, ""},
        {"a download or an ignored navigation", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false, ""},
        {"media taken over", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, false, ""},
    };
    for (const auto& c : cases) {
        // g_autoptr frees the error at the end of each round. Its message is the marker searched
        // for below: the library's own text must not appear on the German page.
        g_autoptr(GError) error = g_error_new_literal(c.domain, c.code, "English text");
        EXPECT_EQ(shows_error_page(error), c.shown) << c.what;
        EXPECT_EQ(failure_reason(error), c.reason) << c.what;
        const auto page = error_page("http://a.test/", error);
        EXPECT_EQ(page.find("English"), std::string::npos) << c.what;
        // Searching for an empty string succeeds on any page, so the check would prove nothing
        // without a reason.
        if (*c.reason) {
            EXPECT_NE(page.find(c.reason), std::string::npos) << c.what;
        }
    }
}

TEST(ErrorPage, TheAddressIsTextAndThePageRunsNoScript) {
    // The address contains each character that could leave its text or attribute, and the null
    // error shows that a page can be built without a cause.
    const auto page =
        error_page("http://a.test/?q=</span><script>alert(1)</script>&x=\"'", nullptr);
    // Leaves out the closing bracket so that a script tag with attributes would be found as well.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // An ampersand from the address becomes &amp; while those of the new entities stay single.
    // Replacing "&" after "<" would give "&amp;lt;" and fail here.
    EXPECT_NE(page.find("http://a.test/?q=&lt;/span&gt;&lt;script&gt;alert(1)&lt;/script&gt;"
                        "&amp;x=&quot;&apos;"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Seite nicht erreichbar</title>"), std::string::npos);
    // The policy keeps scripts from running even where markup gets into a page, so both of the
    // browser's own pages have to carry it.
    for (const auto& own : {page, crash_notice()})
        EXPECT_NE(own.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(crash_notice().find("Diese Seite ist abgestürzt"), std::string::npos);
}

}  // namespace
}  // namespace veska::gtk

// A main of its own, since GTK has to be initialised before the tests run. GoogleTest goes first
// and takes its flags out of argv, so GTK sees only what is left.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The keymap tests need a display; the rest run without one.
    gtk_init_check(&argc, &argv);
    // The result of gtk_init_check is not needed here: unlike gtk_init it returns without a
    // display, and the tests that need one look for it and skip themselves.
    return RUN_ALL_TESTS();
}
