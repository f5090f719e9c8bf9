// What a tab view brings of its own besides the page: the find bar, printing, the page's
// dialogs and downloads held in check, and fullscreen. The host's protocol knows none of them.

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/input/key_event.hpp"
#include "backends/webkitgtk/rendering/rendering_mode.hpp"
#include "backends/webkitgtk/tools/download_prompt.hpp"
#include "backends/webkitgtk/tools/find_bar.hpp"
#include "backends/webkitgtk/tools/leave_prompt.hpp"
#include "backends/webkitgtk/tools/print_dialog.hpp"
#include "backends/webkitgtk/view/web_view.hpp"
#include "webview/keys/browser_keys.hpp"

namespace veska::webkitgtk {
namespace {

// Run where the page's own scripts cannot replace document.exitFullscreen.
constexpr const char* kToolsWorld = "veska-tools";

// A context menu's save item, chosen: its download asks where to save.
struct SaveItem {
    Downloads* downloads;
    WebKitWebView* view;
    std::string uri;
};

// The address a save item saves, from what the menu was opened on.
const char* saved_uri(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return webkit_hit_test_result_get_link_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return webkit_hit_test_result_get_image_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return webkit_hit_test_result_get_media_uri(hit);
        default:
            return nullptr;
    }
}

// WebKit's own save items download at once into the Downloads folder. Each keeps its label and
// its action; choosing it now also marks the download it starts as one to ask about
// (Downloads::save_as_next), as a browser's "save as" does.
void watch_save_items(WebKitContextMenu* menu, WebKitHitTestResult* hit, Downloads& downloads,
                      WebKitWebView* view) {
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(entry))
            watch_save_items(submenu, hit, downloads, view);
        const char* uri = saved_uri(webkit_context_menu_item_get_stock_action(entry), hit);
        GAction* action = uri ? webkit_context_menu_item_get_gaction(entry) : nullptr;
        if (!action)
            continue;
        // The data goes with the action, which goes with the menu.
        g_signal_connect_data(
            action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                auto& save = *static_cast<SaveItem*>(data);
                save.downloads->save_as_next(save.view, save.uri);
            }),
            new SaveItem{&downloads, view, uri},
            +[](gpointer data, GClosure*) { delete static_cast<SaveItem*>(data); },
            static_cast<GConnectFlags>(0));
    }
}

}  // namespace

void GtkWebView::connect_tab_tools() {
    GtkWidget* widget = view_.get();
    downloads_.guard(web_view(), [this] { return admit_download(); });
    // "Download Linked File" of the context menu: the item's click never reaches the view.
    connect(widget, "context-menu-dismissed", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                static_cast<GtkWebView*>(self)->note_user_input();
            }));
    // After any other handler of the menu, so that the items looked at are the ones shown.
    signals_.emplace_back(widget, "context-menu",
                          G_CALLBACK(+[](WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult* hit, gpointer self) -> gboolean {
                              watch_save_items(menu, hit,
                                               static_cast<GtkWebView*>(self)->downloads_, view);
                              return FALSE;
                          }),
                          this, after_class);
    // A page's print(): only in answer to the user, and never a second dialog over the first.
    connect(
        widget, "print",
        G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* operation, gpointer self) -> gboolean {
            auto& view = *static_cast<GtkWebView*>(self);
            const bool open = view.print_dialog_ && view.print_dialog_->is_open();
            if (!open && view.activation_.consume(g_get_monotonic_time()))
                view.print(operation);
            return TRUE;  // WebKit's own dialog would run a nested main loop
        }));
    connect(widget, "script-dialog",
            G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
                auto& view = *static_cast<GtkWebView*>(self);
                const bool leaving = webkit_script_dialog_get_dialog_type(dialog) ==
                                     WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
                if (view.dialogs_.allow(g_get_monotonic_time())) {
                    if (!leaving)
                        return FALSE;  // WebKit shows it inside the view
                    view.leave_prompt().ask(dialog, view.bounds_);
                    return TRUE;
                }
                // Answered unseen. Leaving the page is never refused on the page's behalf.
                if (webkit_script_dialog_get_dialog_type(dialog) ==
                    WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
                    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                }
                return TRUE;
            }));
    // WebKit makes the window itself fullscreen or not; the view then covers the whole window.
    connect(widget, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) -> gboolean {
                auto& view = *static_cast<GtkWebView*>(self);
                if (!view.shown_)
                    return TRUE;  // a tab in the background stays where it is
                view.enter_fullscreen();
                return FALSE;
            }));
    connect(widget, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) -> gboolean {
                static_cast<GtkWebView*>(self)->leave_fullscreen(false);
                return FALSE;
            }));
}

bool GtkWebView::act_in_tab(webview::BrowserAction action) {
    switch (action) {
        case webview::BrowserAction::Find:
            find_bar().open();
            return true;
        case webview::BrowserAction::FindNext:
            find_bar().next();
            return true;
        case webview::BrowserAction::FindPrevious:
            find_bar().previous();
            return true;
        case webview::BrowserAction::Print: {
            GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(web_view()),
                                                       adopt_ref);
            print(operation.get());
            return true;
        }
        case webview::BrowserAction::Stop:
            // Escape stops a load; on a loaded page it stays unused.
            if (!webkit_web_view_is_loading(web_view()))
                return false;
            webkit_web_view_stop_loading(web_view());
            return true;
        default:
            return false;
    }
}

LeavePrompt& GtkWebView::leave_prompt() {
    if (!leave_prompt_) {
        leave_prompt_ = std::make_unique<LeavePrompt>(window_, [this] {
            gtk_widget_grab_focus(view_.get());
            // The navigation did not happen: the address bar shows the tab's address again.
            for (auto& handler : source_changed_)
                handler();
        });
    }
    return *leave_prompt_;
}

FindBar& GtkWebView::find_bar() {
    if (!find_bar_) {
        // Shortcuts typed in the find field act as they do in the page.
        find_bar_ = std::make_unique<FindBar>(window_, web_view(), [this](const GdkEventKey& key) {
            GtkAcceleratorKeyEvent accelerator(key);
            for (auto& handler : key_handlers_) {
                ignore(handler(accelerator));
                if (accelerator.handled())
                    return true;
            }
            // No page holds the field's keys: reload and history act at once as well.
            return act(browser_action(key, webview::KeyStage::BeforePage)) ||
                   act(browser_action(key, webview::KeyStage::PageUnused));
        });
        find_bar_->place(bounds_);
        find_bar_->set_view_shown(shown_);
        find_bar_->set_covered(fullscreen_);
    }
    return *find_bar_;
}

void GtkWebView::print(WebKitPrintOperation* operation) {
    if (!print_dialog_)
        print_dialog_ = std::make_unique<PrintDialog>(window_.gtk_window());
    const char* title = webkit_web_view_get_title(web_view());
    print_dialog_->open(operation, title ? title : "");
}

void GtkWebView::enter_fullscreen() {
    fullscreen_ = true;
    composite_for_fullscreen(web_view());
    window_.set_fullscreen_view(view_.get(), [this] { leave_fullscreen(true); });
    if (find_bar_)
        find_bar_->set_covered(true);
    if (download_prompt_)
        download_prompt_->set_covered(true);
}

// ask_page: the page is still in fullscreen and is told to leave it; its layout comes back at
// once all the same, so a page that does not answer cannot keep the window covered.
void GtkWebView::leave_fullscreen(bool ask_page) {
    if (!fullscreen_)
        return;
    fullscreen_ = false;
    window_.set_fullscreen_view(nullptr);
    gtk_window_unfullscreen(window_.gtk_window());
    if (find_bar_)
        find_bar_->set_covered(false);
    if (download_prompt_)
        download_prompt_->set_covered(false);
    if (ask_page) {
        webkit_web_view_evaluate_javascript(web_view(), "document.exitFullscreen()", -1,
                                            kToolsWorld, nullptr, nullptr, nullptr, nullptr);
    }
}

void GtkWebView::note_user_input() {
    download_gate_.user_input(g_get_monotonic_time());
}

Downloads::Admission GtkWebView::admit_download() {
    switch (download_gate_.request(g_get_monotonic_time())) {
        case webview::DownloadGate::Verdict::Start:
            return Downloads::Admission::Start;
        case webview::DownloadGate::Verdict::Ask:
            download_prompt().open();
            return Downloads::Admission::Hold;
        case webview::DownloadGate::Verdict::Wait:
            return Downloads::Admission::Hold;
        case webview::DownloadGate::Verdict::Refuse:
            break;
    }
    return Downloads::Admission::Refuse;
}

DownloadPrompt& GtkWebView::download_prompt() {
    if (!download_prompt_) {
        download_prompt_ = std::make_unique<DownloadPrompt>(window_, [this](bool allowed) {
            download_gate_.answer(allowed);
            downloads_.release(web_view(), allowed);
        });
        download_prompt_->place(bounds_);
        download_prompt_->set_view_shown(shown_);
        download_prompt_->set_covered(fullscreen_);
    }
    return *download_prompt_;
}

// The question was about the document that is gone: its waiting downloads are refused.
void GtkWebView::download_document_changed() {
    if (download_gate_.asking()) {
        download_prompt().close();
        downloads_.release(web_view(), false);
    }
    download_gate_.new_document();
}

}  // namespace veska::webkitgtk
