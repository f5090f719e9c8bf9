// Helpers of the WebKitGTK backend: the Windows key codes that key presses of a tab are reported
// with, the key presses and mouse buttons as the browser-key table sees them, site icons as PNG,
// WebKit's load errors as the reasons of the browser's error page, and the view factory's refusal
// of a view whose role does not fit its context.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/input/key_event.hpp"
#include "backends/webkitgtk/input/pointer_button.hpp"
#include "backends/webkitgtk/view/favicon.hpp"
#include "backends/webkitgtk/view/load_failure.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "fake/temp_dir.hpp"

namespace veska::webkitgtk {
namespace {

namespace fs = std::filesystem;

// --- key codes --------------------------------------------------------------------------------

TEST(WindowsKeyCode, MapsKeyvals) {
    struct Case {
        guint keyval;
        std::uint32_t code;
    };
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
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = keyval;
    event.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, unshifted, &keys, &count)) {
        ADD_FAILURE() << "no key for " << gdk_keyval_name(unshifted);
        return event;
    }
    gint level0 = 0;
    while (level0 + 1 < count && keys[level0].level != 0)
        ++level0;
    event.hardware_keycode = static_cast<guint16>(keys[level0].keycode);
    event.group = static_cast<guint8>(keys[level0].group);
    g_free(keys);
    return event;
}

// A key press with Shift or Caps Lock reports the code of its unshifted key: Shift+T is 84, not
// nothing, and Shift+Tab is Tab. Needs the display's keymap for the hardware key codes.
TEST(WindowsKeyCode, KeyPressesUseTheUnshiftedKey) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        GTEST_SKIP() << "no display";
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    struct Case {
        guint unshifted;  // finds the hardware key
        guint keyval;     // what the press reports
        guint state;
        std::uint32_t code;
    };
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

// A press reaches the browser-key table (webview/keys/browser_keys.hpp) with its unshifted key
// and its modifiers, Caps Lock ignored; a release never acts.
TEST(BrowserKeys, PressesReachTheTableWithTheirModifiers) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        GTEST_SKIP() << "no display";
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    constexpr guint kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK;
    using enum webview::BrowserAction;
    using webview::KeyStage;
    struct Case {
        const char* what;
        guint unshifted;
        guint keyval;
        guint state;
        webview::BrowserAction unused;         // at KeyStage::PageUnused
        webview::BrowserAction before = None;  // at KeyStage::BeforePage
    };
    const Case cases[] = {
        {"F5", GDK_KEY_F5, GDK_KEY_F5, 0, Reload},
        {"Shift+F5", GDK_KEY_F5, GDK_KEY_F5, kShift, ReloadBypassingCache},
        {"Ctrl+Shift+R", GDK_KEY_r, GDK_KEY_R, kCtrl | kShift, ReloadBypassingCache},
        {"Alt+Left", GDK_KEY_Left, GDK_KEY_Left, kAlt, None, Back},
        {"Ctrl+Alt+Left", GDK_KEY_Left, GDK_KEY_Left, kCtrl | kAlt, None},
        {"Ctrl+F, Caps Lock", GDK_KEY_f, GDK_KEY_F, kCtrl | GDK_LOCK_MASK, None, Find},
        {"Ctrl+Shift+F", GDK_KEY_f, GDK_KEY_F, kCtrl | kShift, None},
        {"Shift+F3", GDK_KEY_F3, GDK_KEY_F3, kShift, None, FindPrevious},
        {"Escape", GDK_KEY_Escape, GDK_KEY_Escape, 0, Stop},
    };
    for (const auto& c : cases) {
        auto event = press(keymap, c.unshifted, c.keyval, c.state);
        EXPECT_EQ(browser_action(event, KeyStage::PageUnused), c.unused) << c.what;
        EXPECT_EQ(browser_action(event, KeyStage::BeforePage), c.before) << c.what;
        event.type = GDK_KEY_RELEASE;
        EXPECT_EQ(browser_action(event, KeyStage::PageUnused), None) << c.what << " released";
        EXPECT_EQ(browser_action(event, KeyStage::BeforePage), None) << c.what << " released";
    }
}

// X11's side buttons 8 and 9 are the mouse's back and forward; 1 to 3 and the wheel's 4 to 7 are
// the page's.
TEST(PointerButton, SideButtonsStepThroughHistory) {
    using webview::PointerButton;
    EXPECT_EQ(pointer_button(8), PointerButton::Back);
    EXPECT_EQ(pointer_button(9), PointerButton::Forward);
    for (guint button : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u})
        EXPECT_EQ(pointer_button(button), PointerButton::Other) << button;
}

// --- site icons -------------------------------------------------------------------------------

cairo_status_t read_bytes(void* in, unsigned char* data, unsigned int length) {
    auto& bytes = *static_cast<std::string_view*>(in);
    if (bytes.size() < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(bytes.data(), length, data);
    bytes.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

// An icon reaches the chrome as a PNG no larger than kFaviconSize, in its own colours; what is no
// image gives no icon.
TEST(Favicon, PngOfTheIconScaledDownToTheStripsSize) {
    const struct {
        int width;
        int height;
        int png_width;
        int png_height;
    } cases[] = {{16, 16, 16, 16}, {64, 64, 32, 32}, {256, 128, 32, 32}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
        cairo_t* cr = cairo_create(icon);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        const auto png = favicon_png(icon);
        cairo_surface_destroy(icon);
        ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << c.width;
        std::string_view rest(png);
        cairo_surface_t* read = cairo_image_surface_create_from_png_stream(&read_bytes, &rest);
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS) << c.width;
        EXPECT_EQ(cairo_image_surface_get_width(read), c.png_width);
        EXPECT_EQ(cairo_image_surface_get_height(read), c.png_height);
        cairo_surface_flush(read);
        const auto* pixel =
            reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(read));
        EXPECT_EQ(pixel[0], 0xFFFF0000u) << "opaque red, " << c.width;
        cairo_surface_destroy(read);
    }
    EXPECT_EQ(favicon_png(nullptr), "");
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    EXPECT_EQ(favicon_png(recording), "") << "not an image surface";
    cairo_surface_destroy(recording);
}

// --- load failures ----------------------------------------------------------------------------

TEST(LoadFailure, WebKitAndGLibErrorsAsTheBrowsersReasons) {
    using webview::LoadFailure;
    struct Case {
        const char* what;
        GQuark domain;
        int code;
        LoadFailure failure;
    };
    // The first two as WebKit reports them through a proxy (refused, answer cut off).
    const Case cases[] = {
        {"proxy or server refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED,
         LoadFailure::Refused},
        {"connection closed before the answer", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
         LoadFailure::Interrupted},
        {"connection closed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::Interrupted},
        {"name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::HostNotFound},
        {"host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::HostNotFound},
        {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::Insecure},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::TimedOut},
        {"proxy failed", G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, LoadFailure::Proxy},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE,
         LoadFailure::Unreachable},
        {"restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
         LoadFailure::RestrictedPort},
        {"some other failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
         LoadFailure::Unknown},
        {"another input/output failure", G_IO_ERROR, G_IO_ERROR_FAILED, LoadFailure::Unknown},
        {"cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadFailure::Silent},
        {"a download or an ignored navigation", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, LoadFailure::Silent},
        {"media taken over", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD,
         LoadFailure::Silent},
    };
    for (const auto& c : cases) {
        g_autoptr(GError) error = g_error_new_literal(c.domain, c.code, "English text");
        EXPECT_EQ(load_failure(error), c.failure) << c.what;
    }
    EXPECT_EQ(load_failure(nullptr), LoadFailure::Silent);
}

// The context decides sandbox, request blocking and extensions, so a view whose role does not
// fit its context is refused before anything is made: a tab in the UI context would show sites
// unsandboxed and unfiltered.
TEST(ViewFactory, RefusesAViewWhoseRoleDoesNotFitItsContext) {
    if (!gdk_display_get_default())
        GTEST_SKIP() << "no display";
    fake::TempDir dir;
    GtkEventLoop loop;
    auto window = loop.create_window({"Veska", 400, 300, 100, 100});
    ASSERT_TRUE(window.ok());
    GtkWebViewFactory views;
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
        options.parent = window->get();
        options.context = views.create_context((dir.path() / "ctx").string(), c.kind);
        options.visible = false;
        const auto view = views.create(options, {});
        ASSERT_FALSE(view.ok()) << static_cast<int>(c.role);
        EXPECT_EQ(view.error().code, kInvalidState.code);
    }
}

}  // namespace
}  // namespace veska::webkitgtk

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The keymap tests need a display; the rest run without one.
    gtk_init_check(&argc, &argv);
    return RUN_ALL_TESTS();
}
