#include "backends/webkitgtk/view/web_view.hpp"

#include <string>
#include <utility>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/extensions/web_request_hub.hpp"
#include "backends/webkitgtk/input/key_event.hpp"
#include "backends/webkitgtk/input/key_router.hpp"
#include "backends/webkitgtk/input/pointer_button.hpp"
#include "backends/webkitgtk/rendering/chrome_painting.hpp"
#include "backends/webkitgtk/rendering/memory_level_protocol.hpp"
#include "backends/webkitgtk/rendering/rendering_mode.hpp"
#include "backends/webkitgtk/tools/download_prompt.hpp"
#include "backends/webkitgtk/tools/find_bar.hpp"
#include "backends/webkitgtk/tools/leave_prompt.hpp"
#include "backends/webkitgtk/view/context_menu.hpp"
#include "backends/webkitgtk/view/favicon.hpp"
#include "backends/webkitgtk/view/load_failure.hpp"
#include "backends/webkitgtk/view/popup_look.hpp"
#include "backends/webkitgtk/view/response_policy.hpp"
#include "backends/webkitgtk/view/spare_view.hpp"
#include "backends/webkitgtk/view/view_cover.hpp"
#include "backends/webkitgtk/view/web_features.hpp"
#include "webview/behaviour/link_click.hpp"
#include "webview/handlers.hpp"
#include "webview/keys/browser_keys.hpp"

#include "backends/webkitgtk/blocking/request_blocking.hpp"
#include "backends/webkitgtk/tools/print_dialog.hpp"

namespace veska::webkitgtk {
namespace {

std::string text_of(const char* text) {
    return text ? text : "";
}

std::string request_uri(WebKitNavigationAction* action) {
    auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    return text_of(request ? webkit_uri_request_get_uri(request) : nullptr);
}

bool opens_new_tab(WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) !=
        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return false;
    }
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return webview::opens_new_tab({webkit_navigation_action_get_mouse_button(action),
                                   (modifiers & GDK_CONTROL_MASK) != 0,
                                   (modifiers & GDK_SHIFT_MASK) != 0});
}

webview::LoadEvent load_event(WebKitLoadEvent event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            return webview::LoadEvent::Started;
        case WEBKIT_LOAD_REDIRECTED:
            return webview::LoadEvent::Redirected;
        case WEBKIT_LOAD_COMMITTED:
            return webview::LoadEvent::Committed;
        case WEBKIT_LOAD_FINISHED:
            break;
    }
    return webview::LoadEvent::Finished;
}

GdkRGBA to_rgba(const webview::Color& color) {
    return {color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a == 0 ? 0.0 : 1.0};
}

WebKitSettings* view_settings() {
    // Developer tools and gesture navigation off, scripts on, WebKit's own user agent.
    return webkit_settings_new_with_settings("enable-developer-extras", FALSE, "enable-javascript",
                                             TRUE, "enable-back-forward-navigation-gestures", FALSE,
                                             "enable-write-console-messages-to-stdout", FALSE,
                                             "enable-page-cache", TRUE, nullptr);
}

// A new WebKitWebView in the context, sunk; chrome: the UI view's settings.
GObjectPtr<GtkWidget> new_view_widget(WebKitWebContext* context, WebKitUserContentManager* content,
                                      bool chrome) {
    WebKitSettings* settings = view_settings();
    apply_rendering(settings);
    enable_web_features(settings);
    if (chrome) {
        // The chrome's canvas is painted once, so drawing it on the CPU costs nothing visible.
        // How the view itself is painted is ChromePainting's business.
        webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    }
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content, "settings", settings,
                                           "website-policies", policies, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    if (!widget)
        return {};
    return sink_ref(widget);
}

// The context's spare tab view, made on first use.
SpareView& spare_of(ContextState& state) {
    if (!state.spare) {
        state.spare = std::make_shared<SpareView>(
            [context = state.context.get(), content = state.shared_content.get()]() {
                return new_view_widget(context, content, false);
            });
    }
    return *state.spare;
}

}  // namespace

void GtkWebView::prepare_spare(ContextState& state) {
    if (state.context && state.shared_content)
        spare_of(state).prepare_when_idle();
}

GtkWebView::GtkWebView(MainWindow& window, std::shared_ptr<ContextState> state,
                       Downloads& downloads, ChromePainting& painting, webview::Handlers handlers)
    : window_(window),
      state_(std::move(state)),
      downloads_(downloads),
      painting_(painting),
      handlers_(std::move(handlers)) {}

Expected<std::unique_ptr<GtkWebView>> GtkWebView::create(
    MainWindow& window, std::shared_ptr<ContextState> state, Downloads& downloads,
    ChromePainting& painting, const webview::ViewOptions& options, webview::Handlers handlers) {
    if (!state || !state->context)
        return kInvalidState;
    const bool chrome = options.role == webview::ViewRole::Chrome;
    std::unique_ptr<GtkWebView> self(
        new GtkWebView(window, std::move(state), downloads, painting, std::move(handlers)));
    self->role_ = options.role;
    // The chrome, the one view that takes page messages, gets its own content manager, so that
    // no tab can ever reach the handler; all others share the tab context's.
    WebKitUserContentManager* content = self->state_->shared_content.get();
    if (!content || chrome) {
        self->own_content_ =
            GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new(), adopt_ref);
        content = self->own_content_.get();
        if (chrome && self->handlers_.web_message) {
            webkit_user_content_manager_register_script_message_handler(content, "ipc");
            self->connect(content, "script-message-received::ipc",
                          G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result,
                                         gpointer data) {
                              JSCValue* value = webkit_javascript_result_get_js_value(result);
                              // Only texts are messages; other values are dropped.
                              if (!value || !jsc_value_is_string(value))
                                  return;
                              GBytes* bytes = jsc_value_to_string_as_bytes(value);
                              gsize size = 0;
                              const auto* text =
                                  static_cast<const char*>(g_bytes_get_data(bytes, &size));
                              const std::string message(text ? text : "", text ? size : 0);
                              g_bytes_unref(bytes);
                              static_cast<GtkWebView*>(data)->handlers_.web_message(message);
                          }));
        }
        add_ipc_script(content);
    }

    // Tab views share one setup, so a tab can start from the spare made ahead for it.
    if (options.role == webview::ViewRole::Tab && content == self->state_->shared_content.get() &&
        !options.html)
        self->view_ = spare_of(*self->state_).take();
    if (!self->view_)
        self->view_ = new_view_widget(self->state_->context.get(), content, chrome);
    if (!self->view_)
        return Error{kFailed.code, "WebKit made no web view"};
    GtkWidget* widget = self->view_.get();
    darken_popups(widget, chrome ? PopupLook::AllDark : PopupLook::MenusDark);
    if (options.role == webview::ViewRole::Tab)
        watch_web_requests(WEBKIT_WEB_VIEW(widget));

    self->connect(widget, "decide-policy", G_CALLBACK(on_decide_policy));
    self->connect(widget, "create", G_CALLBACK(on_create));
    self->connect(
        widget, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
            auto& view = *static_cast<GtkWebView*>(data);
            view.process_gone_ = true;
            // The program itself never ends a view's process; any end is a failure.
            if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
                return;
            if (view.handlers_.process_failed)
                view.handlers_.process_failed();
            if (view.is_tab())
                view.show_crash_notice();
        }));
    self->connect(widget, "load-changed",
                  G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                      static_cast<GtkWebView*>(data)->on_load_changed(event);
                  }));
    self->connect(widget, "load-failed",
                  G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error,
                                 gpointer data) -> gboolean {
                      return static_cast<GtkWebView*>(data)->on_load_failed(event, uri, error);
                  }));
    self->connect(
        widget, "notify::uri", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto& view = *static_cast<GtkWebView*>(data);
            const bool loading = webkit_web_view_is_loading(view.web_view());
            if (!view.address_.uri_changed(webkit_web_view_get_uri(view.web_view()), loading))
                return;
            if (!loading)
                view.origin_.same_document(g_get_monotonic_time());
            for (auto& handler : view.source_changed_)
                handler();
            view.tell_waiting_title();
        }));
    self->connect(
        widget, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto& view = *static_cast<GtkWebView*>(data);
            // A view whose web process ended forgets its title; the page it showed had one, and
            // the chrome keeps it (and its history record) until a new load. The crash notice
            // shown then has no title of the page's either.
            if (!view.handlers_.title_changed || view.process_gone_ || view.notice_shown() ||
                !view.address_.title_changed())
                return;
            view.handlers_.title_changed(text_of(webkit_web_view_get_title(view.web_view())));
        }));
    self->connect(widget, "button-press-event",
                  G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                      auto& view = *static_cast<GtkWebView*>(data);
                      if (view.on_button(*event))
                          return TRUE;  // the browser's, never the page's
                      view.popups_.gesture();
                      view.origin_.input(g_get_monotonic_time());
                      if (view.is_tab()) {
                          view.activation_.note_input(g_get_monotonic_time());
                          view.note_user_input();
                      }
                      return FALSE;
                  }));
    self->connect(widget, "button-release-event",
                  G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                      return static_cast<GtkWebView*>(data)->on_button(*event);
                  }));
    if (self->handlers_.load_progress) {
        const auto progress = G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto& view = *static_cast<GtkWebView*>(data);
            view.handlers_.load_progress(
                webkit_web_view_is_loading(view.web_view()),
                webkit_web_view_get_estimated_load_progress(view.web_view()));
        });
        self->connect(widget, "notify::is-loading", progress);
        self->connect(widget, "notify::estimated-load-progress", progress);
    }
    if (self->handlers_.icon_changed) {
        self->connect(widget, "notify::favicon",
                      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                          auto& view = *static_cast<GtkWebView*>(data);
                          view.handlers_.icon_changed(
                              favicon_png(webkit_web_view_get_favicon(view.web_view())));
                      }));
    }
    // The chrome offers editing in its fields only; a tab's menu speaks the browser's words.
    self->connect(widget, "context-menu",
                  G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer data) -> gboolean {
                      auto& view = *static_cast<GtkWebView*>(data);
                      const auto place =
                          view.is_chrome() ? webview::MenuPlace::Chrome : webview::MenuPlace::Tab;
                      bool shown = shape_context_menu(menu, hit, place);
                      // The installed extensions' items follow the browser's own.
                      if (!view.is_chrome())
                          shown = view.add_extension_menu_items(menu, hit) || shown;
                      return !shown;
                  }));
    self->connect(widget, "key-press-event",
                  G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                      return static_cast<GtkWebView*>(data)->on_key_press(*event);
                  }));
    self->signals_.emplace_back(
        widget, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
            return static_cast<GtkWebView*>(data)->on_unused_key(*event);
        }),
        self.get(), after_class);

    if (self->is_tab())
        self->connect_tab_tools();

    if (options.background) {
        const GdkRGBA rgba = to_rgba(*options.background);
        webkit_web_view_set_background_color(self->web_view(), &rgba);
    }
    if (options.bounds)
        self->bounds_ = *options.bounds;
    self->shown_ = options.visible;
    window.add_view(widget, options.bounds);
    if (chrome)
        painting.chrome_made(self->web_view());
    if (options.visible) {
        painting.view_shown(self->web_view());
        gtk_widget_show(widget);
        gtk_widget_grab_focus(widget);
    }
    if (options.html) {
        g_autofree char* encoded = g_base64_encode(
            reinterpret_cast<const guchar*>(options.html->data()), options.html->size());
        self->load(std::string(webview::kHtmlDocumentPrefix) + encoded);
    }
    return self;
}

GtkWebView::~GtkWebView() {
    if (is_tab() && view_)
        downloads_.unguard(web_view());
    filter_.reset();
    find_bar_.reset();
    leave_prompt_.reset();
    print_dialog_.reset();
    cover_.reset();
    download_prompt_.reset();
    if (fullscreen_)
        leave_fullscreen(false);
    signals_.clear();
    if (view_) {
        painting_.view_gone(web_view());
        webkit_web_view_stop_loading(web_view());
        window_.remove_view(view_.get());
    }
}

void GtkWebView::connect(gpointer instance, const char* signal, GCallback callback) {
    signals_.emplace_back(instance, signal, callback, this);
}

// WebKit 2.50 names no frame in a navigation decision, and its main-frame load events come too
// late to cancel anything (about: documents commit at once). So the decision itself is taken as
// a main-document navigation unless its address is one that WebKit never lets web content load
// into a top-level frame: about:srcdoc, and data: unless this view started the load itself (the
// UI page) or it reloads or revisits such a document. Frames with other addresses that the tab
// rule refuses (mailto:, about:version …) cannot show anything in a frame either.
bool GtkWebView::main_document(WebKitNavigationAction* action, const std::string& uri) {
    if (!started_uri_.empty() && uri == started_uri_) {
        started_uri_.clear();
        return true;
    }
    if (uri.starts_with("about:srcdoc"))
        return false;
    if (uri.starts_with("data:")) {
        const auto type = webkit_navigation_action_get_navigation_type(action);
        return type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    }
    return true;
}

void GtkWebView::load(const std::string& uri) {
    note_user_input();  // the user's address, bookmark or new tab
    started_uri_ = uri;
    origin_.user_asked();
    address_.load_requested();
    webkit_web_view_load_uri(web_view(), uri.c_str());
}

void GtkWebView::on_load_changed(WebKitLoadEvent event) {
    address_.load_changed(load_event(event), webkit_web_view_get_uri(web_view()));
    if (event == WEBKIT_LOAD_COMMITTED)
        origin_.committed();
    if (event == WEBKIT_LOAD_STARTED)
        process_gone_ = false;  // a load runs in a (new) web process again
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The crash notice's own document, or the next one in its place (a reload).
        notice_document_ = std::exchange(notice_loading_, false);
        dialogs_.new_document();
        download_document_changed();
        if (find_bar_)
            find_bar_->page_changed();
    }
    if (event == WEBKIT_LOAD_COMMITTED && handlers_.content_loading)
        handlers_.content_loading();
    if (event == WEBKIT_LOAD_COMMITTED && !std::exchange(error_page_loading_, false) &&
        proxy_answered()) {
        show_error_page(text_of(webkit_web_view_get_uri(web_view())), webview::LoadFailure::Proxy);
    }
    tell_waiting_title();
    if (event == WEBKIT_LOAD_FINISHED && state_->spare)
        state_->spare->prepare_when_idle();
    if (event == WEBKIT_LOAD_FINISHED && loaded_)
        std::exchange(loaded_, nullptr)();
    if (event == WEBKIT_LOAD_FINISHED && handlers_.navigation_completed) {
        handlers_.navigation_completed();
    }
}

void GtkWebView::tell_waiting_title() {
    if (address_.take_waiting_title() && handlers_.title_changed && !process_gone_ &&
        !notice_shown())
        handlers_.title_changed(text_of(webkit_web_view_get_title(web_view())));
}

bool GtkWebView::on_load_failed(WebKitLoadEvent event, const char* uri, const GError* error) {
    address_.load_failed(load_event(event));
    // A load that ends before its commit tells the title again below.
    ignore(address_.take_waiting_title());
    const auto address = text_of(uri);
    // A redirect to an address a tab refuses (data:, file:, about: pages) fails inside WebKit,
    // which would show its error page naming that address. It stays as silent as the refusal
    // of a direct navigation: no error page. Network errors of web addresses show the
    // browser's own page in place of WebKit's; it keeps the failed address, so that a reload
    // tries it again.
    const bool refused = !webview::tab_navigation_allowed(address);
    const auto failure = load_failure(error);
    if (!refused && is_tab() && webview::shows_error_page(failure)) {
        show_error_page(address, failure);
        return true;
    }
    // A load that ends before its commit (a download, a blocked or refused address) leaves the
    // document as it was; its title is told again, since the chrome forgets it on a new load.
    if (event != WEBKIT_LOAD_COMMITTED && handlers_.title_changed && !notice_document_)
        handlers_.title_changed(text_of(webkit_web_view_get_title(web_view())));
    return refused;
}

void GtkWebView::show_error_page(const std::string& address, webview::LoadFailure failure) {
    error_page_loading_ = true;
    webkit_web_view_load_alternate_html(web_view(), webview::error_page(address, failure).c_str(),
                                        address.c_str(), nullptr);
}

// Asked when a document has just committed; WebKit knows its connection from then on. The
// browser's own pages (the crash notice, the error page) have none either and are no proxy's.
bool GtkWebView::proxy_answered() {
    if (!is_tab() || notice_document_)
        return false;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors{};
    const bool secure = webkit_web_view_get_tls_info(web_view(), &certificate, &errors);
    return webview::proxy_answered_for_site(text_of(webkit_web_view_get_uri(web_view())),
                                            secure && certificate);
}

// The tab's page is gone with its process. The notice takes its place at the same address, so
// that a reload brings the page back.
void GtkWebView::show_crash_notice() {
    const auto address = text_of(webkit_web_view_get_uri(web_view()));
    if (address.empty())
        return;
    notice_loading_ = true;
    webkit_web_view_load_alternate_html(web_view(), webview::crash_notice().c_str(),
                                        address.c_str(), nullptr);
}

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
    auto& view = *static_cast<GtkWebView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (!download_instead(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            return FALSE;  // shown, or an attachment WebKit saves itself
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (action && view.handlers_.new_window && opens_new_tab(action)) {
            view.request_new_window(action);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (!view.handlers_.navigation_starting)
            return FALSE;
        const auto uri = request_uri(action);
        if (!view.main_document(action, uri))
            return FALSE;
        if (webkit_navigation_action_is_user_gesture(action))
            view.origin_.user_asked();
        if (view.handlers_.navigation_starting(uri)) {
            // The browser's own pages load without asking; a load asked for now takes their place.
            view.notice_loading_ = false;
            view.error_page_loading_ = false;
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Other decisions are WebKit's, or another handler's.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    view.request_new_window(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* GtkWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    // window.open reaches only this signal. No window ever opens; the script gets null.
    static_cast<GtkWebView*>(self)->request_new_window(action);
    return nullptr;
}

void GtkWebView::request_new_window(WebKitNavigationAction* action) {
    if (!action || !handlers_.new_window ||
        !popups_.admit(webkit_navigation_action_is_user_gesture(action))) {
        return;
    }
    handlers_.new_window(request_uri(action));
}

// Every key press of the view, in this order: the host's shortcuts (accelerator handlers), the
// browser's keys that come before the page, the page, and when the page leaves the key unused,
// the browser's keys for unused keys. Each press is reported to the handlers once.
bool GtkWebView::on_key_press(const GdkEventKey& event) {
    // A key the page did not consume comes back once more. WebKit's own handler has to see it
    // then: it let the view pass exactly one press on, and while that stands the next press
    // would never reach the page. The browser's keys for unused keys act after it
    // (on_unused_key); the accelerator handlers, which saw the key already, are not asked again.
    if (take_passed(event)) {
        unused_key_ = mark_of(event);
        return false;
    }
    popups_.gesture();
    origin_.input(g_get_monotonic_time());
    if (is_tab() && event.type == GDK_KEY_PRESS)
        note_user_input();
    GtkAcceleratorKeyEvent accelerator(event);
    for (auto& handler : key_handlers_) {
        ignore(handler(accelerator));
        if (accelerator.handled()) {
            // What is typed next waits until the host and the chrome have acted on this key.
            window_.key_router()->hold();
            return true;
        }
    }
    if (act(browser_action(event, webview::KeyStage::BeforePage)))
        return true;
    if (is_tab() && event.type == GDK_KEY_PRESS)
        activation_.note_input(g_get_monotonic_time());
    // Without a web process there is no page to offer the key to, and it would never come back.
    if (process_gone_)
        return act(browser_action(event, webview::KeyStage::PageUnused));
    constexpr std::size_t kPassedKeys = 16;  // more than a page is ever behind
    if (passed_keys_.size() == kPassedKeys)
        passed_keys_.pop_front();
    passed_keys_.push_back(mark_of(event));
    return false;
}

bool GtkWebView::take_passed(const GdkEventKey& event) {
    for (auto mark = passed_keys_.begin(); mark != passed_keys_.end(); ++mark) {
        if (mark->matches(event)) {
            passed_keys_.erase(passed_keys_.begin(), mark + 1);
            return true;
        }
    }
    return false;
}

// Runs after WebKit's own handler, which lets a handed-back key go on unused.
bool GtkWebView::on_unused_key(const GdkEventKey& event) {
    if (!unused_key_ || !unused_key_->matches(event))
        return false;
    unused_key_.reset();
    return act(browser_action(event, webview::KeyStage::PageUnused));
}

// The mouse's back and forward buttons: a tab steps through its own history, the chrome asks the
// host to step through the active tab's. Their releases are taken as well, so that the page sees
// neither half of the click.
bool GtkWebView::on_button(const GdkEventButton& event) {
    const auto action = webview::pointer_action(pointer_button(event.button));
    if (action == webview::BrowserAction::None)
        return false;
    if (event.type != GDK_BUTTON_PRESS)
        return true;  // a release, or GTK's extra event for a double press
    if (is_tab())
        return act(action);
    if (handlers_.history_step) {
        handlers_.history_step(action == webview::BrowserAction::Back
                                   ? webview::HistoryStep::Back
                                   : webview::HistoryStep::Forward);
    }
    return true;
}

bool GtkWebView::act(webview::BrowserAction action) {
    // The chrome's page has no history of its own; its keys for the tab's history reach the host
    // through the page (src/ui/page/keys.js).
    if (!is_tab() &&
        (action == webview::BrowserAction::Back || action == webview::BrowserAction::Forward))
        return false;
    switch (action) {
        case webview::BrowserAction::None:
            return false;
        case webview::BrowserAction::Reload:
            reload_page(false);
            return true;
        case webview::BrowserAction::ReloadBypassingCache:
            reload_page(true);
            return true;
        case webview::BrowserAction::Back:
            origin_.user_asked();
            webkit_web_view_go_back(web_view());
            return true;
        case webview::BrowserAction::Forward:
            origin_.user_asked();
            webkit_web_view_go_forward(web_view());
            return true;
        default:
            return is_tab() && act_in_tab(action);
    }
    return false;
}

Status GtkWebView::set_bounds(const webview::Rect& bounds) {
    bounds_ = bounds;
    window_.set_view_bounds(view_.get(), bounds);
    if (find_bar_)
        find_bar_->place(bounds);
    if (cover_)
        cover_->place(bounds);
    if (download_prompt_)
        download_prompt_->place(bounds);
    return {};
}

Status GtkWebView::set_visible(bool visible) {
    if (visible)
        painting_.view_shown(web_view());
    if (!visible && fullscreen_)
        leave_fullscreen(true);
    shown_ = visible;
    gtk_widget_set_visible(view_.get(), visible);
    if (find_bar_)
        find_bar_->set_view_shown(visible);
    if (cover_)
        cover_->set_shown(visible);
    if (download_prompt_)
        download_prompt_->set_view_shown(visible);
    return {};
}

Status GtkWebView::focus() {
    gtk_widget_grab_focus(view_.get());
    return {};
}

Status GtkWebView::navigate(std::string_view uri) {
    load(std::string(uri));
    return {};
}

void GtkWebView::reload_page(bool bypass_cache) {
    origin_.user_asked();
    note_user_input();
    if (bypass_cache) {
        webkit_web_view_reload_bypass_cache(web_view());
    } else {
        webkit_web_view_reload(web_view());
    }
}

Status GtkWebView::reload() {
    reload_page(false);
    return {};
}

Status GtkWebView::go_back() {
    origin_.user_asked();
    note_user_input();
    webkit_web_view_go_back(web_view());
    return {};
}

Status GtkWebView::go_forward() {
    origin_.user_asked();
    note_user_input();
    webkit_web_view_go_forward(web_view());
    return {};
}

Status GtkWebView::stop() {
    webkit_web_view_stop_loading(web_view());
    return {};
}

Status GtkWebView::execute_script(std::string_view script) {
    if (!is_chrome()) {
        webkit_web_view_evaluate_javascript(web_view(), script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return {};
    }
    // The chrome's page calls are followed until they have run: keys held after a shortcut
    // wait for them. The callback always comes (with an error when the view or page is gone).
    const auto& router = window_.key_router();
    router->chrome_script_started();
    webkit_web_view_evaluate_javascript(
        web_view(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<KeyRouter>> watcher(
                static_cast<std::weak_ptr<KeyRouter>*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (auto held = watcher->lock())
                held->chrome_script_done();
        },
        new std::weak_ptr<KeyRouter>(router));
    return {};
}

Expected<std::string> GtkWebView::source() {
    if (address_.uri().empty())
        return kFailed;
    return address_.uri();
}

// WebKit has no memory target per view. Hidden views are already throttled (timers, animation,
// painting). At the low level a view also keeps no earlier pages in its back-forward cache,
// which releases them (and any process suspended for them); its current page stays loaded.
Status GtkWebView::set_memory_level(webview::MemoryLevel level) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view());
    const gboolean keep_pages = level == webview::MemoryLevel::Normal;
    if (webkit_settings_get_enable_page_cache(settings) != keep_pages) {
        webkit_settings_set_enable_page_cache(settings, keep_pages);
    }
    // A hidden page's web process also gives back what it can rebuild: caches, the garbage of
    // its JavaScript heap, freed heap (webprocess/memory_extension.cpp). The page stays loaded.
    if (level == webview::MemoryLevel::Low && !gtk_widget_get_visible(view_.get())) {
        webkit_web_view_send_message_to_page(
            web_view(), webkit_user_message_new(memory_level::kLowMessage, nullptr), nullptr,
            nullptr, nullptr);
    }
    return {};
}

Status GtkWebView::open_download_list(const webview::Rect& anchor) {
    downloads_.show_list(window_, anchor);
    return {};
}

Expected<std::string> GtkWebView::session_state() {
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(web_view());
    if (!state)
        return kFailed;
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    if (!bytes)
        return kFailed;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    if (text.empty())
        return kFailed;
    return text;
}

Status GtkWebView::restore_session(std::string_view text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes);
    g_bytes_unref(bytes);
    if (!state)
        return kFailed;
    webkit_web_view_restore_session_state(web_view(), state);
    webkit_web_view_session_state_unref(state);
    // The history is back; its current entry is loaded as the user's own navigation.
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(
        webkit_web_view_get_back_forward_list(web_view()));
    if (!item)
        return kFailed;
    note_user_input();
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    started_uri_ = text_of(uri);
    origin_.user_asked();
    address_.load_requested();
    webkit_web_view_go_to_back_forward_list_item(web_view(), item);
    return {};
}

Status GtkWebView::cover(std::string_view text) {
    if (cover_) {
        cover_->set_text(text);
    } else {
        cover_ = std::make_unique<ViewCover>(window_, view_.get(), bounds_, text);
        cover_->set_shown(shown_);
    }
    return {};
}

std::shared_ptr<webview::Environment> GtkWebView::environment() {
    return std::make_shared<GtkEnvironment>(state_);
}

Status GtkWebView::add_source_changed_handler(std::function<void()> handler) {
    source_changed_.push_back(std::move(handler));
    return {};
}

Status GtkWebView::add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) {
    key_handlers_.push_back(std::move(handler));
    return {};
}

Status GtkWebView::add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                                      webview::RequestFilterHandlers handlers) {
    if (!filter_)
        filter_ = std::make_unique<ViewRequestFilter>(web_view());
    return filter_->install(std::move(flag), std::move(handlers));
}

Expected<std::shared_ptr<webview::Profile>> GtkWebView::profile() {
    // Made with the tab context; other contexts have none.
    if (!state_->profile)
        return kNotSupported;
    return state_->profile;
}

}  // namespace veska::webkitgtk
