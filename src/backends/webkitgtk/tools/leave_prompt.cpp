/*
 * Asks in a small panel at the top of a tab whether to leave the page, and passes the choice on to
 * a WebKit script dialog. ask() keeps a reference to the dialog and shows the panel; a button or
 * Escape leads to answer(), which hides the panel, closes the dialog and lets it go. A non-null
 * dialog_ means that a question is open, and the destructor settles one that still is.
 */
#include "backends/webkitgtk/tools/leave_prompt.hpp"

#include <algorithm>
#include <string>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/screen_style.hpp"
#include "webview/pages/leave_page.hpp"

namespace veska::webkitgtk {
namespace {

constexpr std::uint32_t kWidth = 440;
constexpr std::uint32_t kHeight = 112;

// The chrome's palette, as the find bar's.
constexpr const char* kStyle = R"(
#veska-leave {
  background-color: #282832;
  color: #f5f2ff;
  border-radius: 0 0 11px 11px;
  padding: 12px 16px;
  font: 13px "Segoe UI", sans-serif;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.35);
}
#veska-leave .question { font-size: 15px; font-weight: 600; }
#veska-leave .detail { color: #bcb8ce; font-size: 12px; }
#veska-leave button {
  background-image: none;
  text-shadow: none;
  background-color: #191922;
  color: #f5f2ff;
  border: 1px solid transparent;
  border-radius: 8px;
  box-shadow: none;
  min-height: 28px;
  padding: 0 14px;
}
#veska-leave button label { color: #f5f2ff; }
#veska-leave button:focus { border-color: #b69ef8; }
#veska-leave button:hover { background-color: #33333f; }
)";

GtkWidget* text(std::string_view words, const char* style) {
    const std::string owned(words);
    GtkWidget* label = gtk_label_new(owned.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), style);
    return label;
}

}  // namespace

LeavePrompt::LeavePrompt(MainWindow& window, std::function<void()> stayed)
    : window_(window), stayed_(std::move(stayed)) {
    box_ = sink_ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
    GtkWidget* box = box_.get();
    gtk_widget_set_name(box, "veska-leave");
    add_screen_style(box, kStyle);
    gtk_box_pack_start(GTK_BOX(box), text(webview::kLeaveQuestion, "question"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), text(webview::kLeaveDetail, "detail"), FALSE, FALSE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    const std::string leave_text(webview::kLeave), stay_text(webview::kStay);
    GtkWidget* leave = gtk_button_new_with_label(leave_text.c_str());
    stay_ = gtk_button_new_with_label(stay_text.c_str());
    gtk_box_pack_start(GTK_BOX(buttons), leave, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), stay_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_widget_hide(box);
    signals_.emplace_back(leave, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                              static_cast<LeavePrompt*>(self)->answer(true);
                          }),
                          this);
    signals_.emplace_back(stay_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                              static_cast<LeavePrompt*>(self)->answer(false);
                          }),
                          this);
    // Keys that the focused button leaves alone come up to the box, so Escape works on either
    // button and means staying.
    signals_.emplace_back(
        box, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
            if (event->keyval != GDK_KEY_Escape)
                return FALSE;
            static_cast<LeavePrompt*>(self)->answer(false);
            return TRUE;
        }),
        this);
    window_.add_view(box, webview::Rect{0, 0, kWidth, kHeight});
}

LeavePrompt::~LeavePrompt() {
    signals_.clear();
    // A tab that closes is left.
    if (dialog_) {
        webkit_script_dialog_confirm_set_confirmed(dialog_, TRUE);
        webkit_script_dialog_close(dialog_);
        webkit_script_dialog_unref(dialog_);
    }
    window_.remove_view(box_.get());
}

void LeavePrompt::ask(WebKitScriptDialog* dialog, const webview::Rect& tab) {
    // dialog_ has room for one question; taking a second would lose the reference to the first.
    if (dialog_)
        return;
    // The reference keeps the dialog alive after the caller returns, until answer() or the
    // destructor gives it back.
    dialog_ = webkit_script_dialog_ref(dialog);
    // Centred on the tab: 1000 wide at x 0 gives (1000 - 440) / 2 = 280. A tab narrower than 440
    // gets a panel of its own width at its left edge, and the unsigned difference cannot fall
    // below 0.
    const auto width = std::min(kWidth, tab.width);
    const auto x = tab.x + static_cast<std::int32_t>((tab.width - width) / 2);
    window_.set_view_bounds(box_.get(), webview::Rect{x, tab.y, width, kHeight});
    gtk_widget_show(box_.get());
    // Staying is what Enter does: a page cannot make a quick key press leave it.
    gtk_widget_grab_focus(stay_);
}

void LeavePrompt::answer(bool leave) {
    if (!dialog_)
        return;
    // dialog_ is emptied before anything else happens, so that a second answer set off on the way
    // returns at once and the dialog is closed and released just once.
    WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
    gtk_widget_hide(box_.get());
    // The choice must be set before the close, which sends it to the page.
    webkit_script_dialog_confirm_set_confirmed(dialog, leave);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    // Called last, when dialog_ is free again, so the callback may lead to a new ask().
    if (!leave && stayed_)
        stayed_();
}

}  // namespace veska::webkitgtk
