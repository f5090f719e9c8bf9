/*
 * Shows one extension page, a popup or an options page, as a framed web view on top of the main
 * window. The constructor builds the view, connects its signals and loads the page while the frame
 * is transparent and left of the window. When the load finishes, an options page takes its given
 * place, while a popup is measured by a script, placed by its content and then measured again for
 * some seconds. Escape, loss of focus or the page's own close ends it through close_later(), which
 * calls the owner back from the main loop, outside the signal handler.
 */
#include "backends/webkitgtk/extensions/extension_page_view.hpp"

#include <cmath>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/extensions/extension_bridge.hpp"
#include "backends/webkitgtk/extensions/extension_documents.hpp"
#include "backends/webkitgtk/extensions/granted_hosts.hpp"
#include "backends/webkitgtk/rendering/rendering_mode.hpp"
#include "backends/webkitgtk/view/web_features.hpp"
#include "extensions/runtime/action_state.hpp"
#include "extensions/unpacked/extension_resources.hpp"
#include "host/geometry.hpp"

namespace veska::webkitgtk {

namespace {

// The page's own size: the root laid out at its widest content, up to the popup's bounds.
constexpr const char* kMeasure =
    "const root = document.documentElement;"
    "if (!root) return [0, 0];"
    "const before = root.style.width;"
    "root.style.width = 'max-content';"
    "const width = Math.ceil(root.getBoundingClientRect().width);"
    "root.style.width = before;"
    "const height = Math.ceil(root.getBoundingClientRect().height);"
    "return [width, height];";

// How often and how long a shown popup's size is measured again.
constexpr guint kRemeasureMs = 250;
// With 250 ms between them, 12 measurements cover the first 3 seconds after the popup is shown.
constexpr int kRemeasures = 12;

// The card's border, in logical pixels on each side.
constexpr std::uint32_t kBorder = 1;

// The provider belongs to the screen and not to the widget, so adding it once serves all later
// pages; adding it for each would pile up copies. The screen keeps its own reference, hence the
// unref at the end.
void add_frame_style(GtkWidget* widget) {
    static bool added = false;
    if (added)
        return;
    added = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "#veska-extension-page { background-color: #20202c; border: 1px solid #3d3c52; }", -1,
        nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace

// The order matters: the script and the message handler are on the content manager, and the bridge
// and signals are attached, before the load starts. A page loaded earlier could run without its
// API, and its load events could be missed.
ExtensionPageView::ExtensionPageView(Kind kind, WebKitWebContext* context,
                                     const extensions::Manifest& manifest,
                                     const extensions::ApiData& api, ExtensionBridge& bridge,
                                     std::string path, MainWindow& window,
                                     const webview::Rect& anchor, std::function<void()> closed)
    : kind_(kind),
      origin_(extensions::extension_url(manifest.id, "")),
      bridge_(bridge),
      window_(window),
      anchor_(anchor),
      closed_(std::move(closed)),
      content_(webkit_user_content_manager_new(), adopt_ref),
      cancellable_(g_cancellable_new(), adopt_ref) {
    WebKitUserScript* script = webkit_user_script_new(
        extensions::page_api_script(manifest, api).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // Runs at document start in all frames, before the page's own scripts, so these find the API
    // in place.
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), api.bridge.c_str(), nullptr);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-javascript", TRUE,
        "enable-write-console-messages-to-stdout", FALSE, "enable-page-cache", FALSE,
        "javascript-can-open-windows-automatically", FALSE, nullptr);
    apply_rendering(settings);
    enable_web_features(settings);
    // The context and the content manager can be set only while the view is being constructed. The
    // new widget's reference is floating, so it is sunk to become owned here.
    view_ = sink_ref(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content_.get(), "settings",
                                             settings, nullptr)));
    g_object_unref(settings);
    allow_granted_hosts(view(), manifest);
    // The chrome's dark colour under the page until it paints.
    const GdkRGBA dark{24 / 255.0, 24 / 255.0, 32 / 255.0, 1.0};
    webkit_web_view_set_background_color(view(), &dark);
    bridge_.attach_page(view(), content_.get());

    signals_.emplace_back(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    signals_.emplace_back(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    // Escape is taken from the page and closes it; other keys go on to the page.
    signals_.emplace_back(
        view_.get(), "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
            if (event->keyval != GDK_KEY_Escape)
                return FALSE;
            static_cast<ExtensionPageView*>(self)->close_later();
            return TRUE;
        }),
        this);
    // Returns FALSE so that WebKit hears of the lost focus too.
    signals_.emplace_back(view_.get(), "focus-out-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                              static_cast<ExtensionPageView*>(self)->close_later();
                              return FALSE;
                          }),
                          this);
    signals_.emplace_back(view_.get(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                              static_cast<ExtensionPageView*>(self)->close_later();
                          }),
                          this);

    // Laid out at the largest popup size, not yet seen, until its content is measured; an
    // options page takes the room it is given.
    const auto first = kind_ == Kind::Options ? anchor_ : extensions::popup_size(800, 600);
    // A card in the side panel's colours around the page, as the browser's own.
    frame_ = sink_ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    // The name that the style rule in add_frame_style() selects.
    gtk_widget_set_name(frame_.get(), "veska-extension-page");
    add_frame_style(frame_.get());
    gtk_box_pack_start(GTK_BOX(frame_.get()), view_.get(), TRUE, TRUE, 0);
    // Transparent rather than hidden: a hidden widget would get no size, and the page must be laid
    // out to be measured.
    gtk_widget_set_opacity(frame_.get(), 0.0);
    gtk_widget_show_all(frame_.get());
    // Left of the window until it is shown, where a page that never loads takes no clicks.
    auto hidden = bounds(first.width, first.height);
    // Puts the right edge 10 pixels outside the window: a frame 802 wide starts at -812. The cast
    // comes before the minus, as negating the unsigned width would wrap.
    hidden.x = -static_cast<std::int32_t>(hidden.width) - 10;
    window_.add_view(frame_.get(), hidden);
    webkit_web_view_load_uri(view(), extensions::extension_url(manifest.id, path).c_str());
}

// Stops whatever could still call into this object before the widgets go: the timer, a measurement
// under way, then the signals, since destroying a focused view can itself cause signals. The
// bridge lets go of the view while it still exists.
ExtensionPageView::~ExtensionPageView() {
    remeasure_.reset();
    g_cancellable_cancel(cancellable_.get());
    signals_.clear();
    bridge_.detach_page(view());
    webkit_web_view_stop_loading(view());
    window_.remove_view(frame_.get());
    gtk_widget_destroy(view_.get());
    gtk_widget_destroy(frame_.get());
}

void ExtensionPageView::place(std::uint32_t width, std::uint32_t height) {
    window_.set_view_bounds(frame_.get(), bounds(width, height));
}

// Works in logical pixels, while the window gives its size in device pixels: 1500 at a scale of
// 1.5 becomes 1000. A scale that is not positive counts as 1, which avoids dividing by zero. An
// options page keeps its given rectangle, whatever size is passed.
webview::Rect ExtensionPageView::bounds(std::uint32_t width, std::uint32_t height) const {
    const auto client = window_.client_size();
    const double scale = window_.scale_factor() > 0 ? window_.scale_factor() : 1.0;
    const auto logical = [scale](std::uint32_t pixels) {
        return static_cast<std::uint32_t>(std::lround(pixels / scale));
    };
    if (kind_ == Kind::Options)
        return anchor_;
    // The size is fitted to the popup's bounds first and the border added after, so the border
    // takes no room from the page: 300 by 200 becomes a frame of 302 by 202.
    auto size = extensions::popup_size(width, height);
    size.width += 2 * kBorder;
    size.height += 2 * kBorder;
    return extensions::popup_place(anchor_, size, logical(client.width), logical(client.height),
                                   host::kBarHeight);
}

// WebKit reports a finished load after a failed one too, so a popup whose page could not load is
// still shown. A later navigation comes through here again and measures the new document.
void ExtensionPageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<ExtensionPageView*>(self)->measure();
}

void ExtensionPageView::measure() {
    // No script is needed here, as the size is given; the page is shown and focused at once.
    if (kind_ == Kind::Options) {
        place(anchor_.width, anchor_.height);
        gtk_widget_set_opacity(frame_.get(), 1.0);
        shown_ = true;
        gtk_widget_grab_focus(view_.get());
        return;
    }
    webkit_web_view_call_async_javascript_function(
        view(), kMeasure, -1, nullptr, nullptr, nullptr, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, &error);
            // Checked before data is touched: the destructor cancels the call, so the page behind
            // data may already be gone.
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                if (value)
                    g_object_unref(value);
                return;
            }
            auto& page = *static_cast<ExtensionPageView*>(data);
            std::uint32_t width = 0, height = 0;
            // Any other failure, or a result that is not an array, leaves the size at 0 by 0 and
            // goes on, so that the popup is shown all the same.
            if (value && jsc_value_is_array(value)) {
                JSCValue* w = jsc_value_object_get_property_at_index(value, 0);
                JSCValue* h = jsc_value_object_get_property_at_index(value, 1);
                // A negative number is raised to 0 first; as an unsigned value, -1 would become
                // 4294967295.
                width = static_cast<std::uint32_t>(std::max(0, jsc_value_to_int32(w)));
                height = static_cast<std::uint32_t>(std::max(0, jsc_value_to_int32(h)));
                g_object_unref(w);
                g_object_unref(h);
            }
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
            page.measured(width, height);
        },
        this);
}

// The first result shows the popup and starts the timer; later ones only move the frame, and only
// when the size differs from the last. The comparison must come before the new size is stored.
void ExtensionPageView::measured(std::uint32_t width, std::uint32_t height) {
    const bool changed = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    if (shown_) {
        if (changed)
            place(width, height);
        return;
    }
    // Placed while still transparent, so the popup is not seen outside its final position.
    place(width, height);
    gtk_widget_set_opacity(frame_.get(), 1.0);
    window_.raise_view(frame_.get());
    // Set before the focus is taken, because close_later() ignores everything until then.
    shown_ = true;
    gtk_widget_grab_focus(view_.get());
    // Popups often build their content after the load: measured again for a while, as
    // Chromium follows a popup's size.
    remeasures_left_ = kRemeasures;
    remeasure_.set(g_timeout_add(
        kRemeasureMs,
        [](gpointer data) -> gboolean {
            auto& page = *static_cast<ExtensionPageView*>(data);
            if (page.remeasures_left_ == 0) {
                // Returning G_SOURCE_REMOVE ends the source, so its id is given up first and the
                // destructor does not remove it a second time. This is the 13th tick, after 12
                // that measured.
                page.remeasure_.forget();
                return G_SOURCE_REMOVE;
            }
            --page.remeasures_left_;
            page.measure();
            return G_SOURCE_CONTINUE;
        },
        this));
}

// Acts once, however many signals ask: Escape may be followed by a loss of focus as the page goes.
void ExtensionPageView::close_later() {
    // The focus leaves while the page is not yet shown only when it never had it.
    if (closing_ || !shown_)
        return;
    closing_ = true;
    // Moved out of the object and onto the heap, since the callback may destroy this page while it
    // runs. Waiting for the main loop also keeps the view from being destroyed inside its own
    // signal. The function is called unchecked, so the constructor must be given a real one.
    auto closed = std::move(closed_);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(closed)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// TRUE ends the signal with the decision made in keep_to_origin(), so WebKit's default handling
// does not follow.
gboolean ExtensionPageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer self) {
    return keep_to_origin(decision, type, static_cast<ExtensionPageView*>(self)->origin_);
}

}  // namespace veska::webkitgtk
