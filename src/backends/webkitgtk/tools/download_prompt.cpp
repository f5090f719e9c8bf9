/*
 * Builds a bar with a question and two buttons, and decides when it is seen and when a click
 * counts. Flags for the open question, the shown tab and the covered tab meet in
 * update_visibility, which shows the bar only when all three allow it and starts a timer at each
 * appearance. A click goes through answer, which drops it while that timer runs, else closes the
 * bar and hands the choice to the callback. Hiding the tab leaves the question open, so it returns
 * with the tab.
 */
#include "backends/webkitgtk/tools/download_prompt.hpp"

#include <algorithm>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/screen_style.hpp"
#include "webview/pages/question_texts.hpp"

namespace veska::webkitgtk {
namespace {

// The words and the arming time are the core's (both programs ask alike); the views name
// literals, so their data() ends in a NUL.
constexpr const char* kQuestion = webview::kDownloadQuestion.data();
constexpr const char* kAllow = webview::kAllowDownloads.data();
constexpr const char* kBlock = webview::kBlockDownloads.data();

constexpr int kWidth = 600;
constexpr int kHeight = 44;
constexpr int kMargin = 16;  // from the tab's left edge
constexpr guint kArmMs = webview::kQuestionArmMs;

// The chrome's palette, as the find bar has it: toolbar #282832, texts #f5f2ff, hover #ffffff17.
constexpr const char* kStyle = R"(
#veska-download-prompt {
  background-color: #282832;
  color: #f5f2ff;
  border-radius: 0 0 11px 11px;
  padding: 0 8px 4px 12px;
  font: 13px "Segoe UI", sans-serif;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.35);
}
#veska-download-prompt image { color: #d4d1df; margin-right: 8px; }
#veska-download-prompt label { color: #f5f2ff; }
#veska-download-prompt button {
  background: rgba(255, 255, 255, 0.09);
  border: 1px solid transparent;
  box-shadow: none;
  color: #f5f2ff;
  border-radius: 8px;
  min-height: 28px;
  padding: 0 14px;
  margin-left: 6px;
}
#veska-download-prompt button:hover { background-color: rgba(255, 255, 255, 0.16); }
#veska-download-prompt button:disabled { color: #8d8a9c; }
#veska-download-prompt button:disabled label { color: #8d8a9c; }
)";

GtkWidget* button(const char* text) {
    GtkWidget* widget = gtk_button_new_with_label(text);
    // Keys stay with the page: a page cannot have the user answer by typing.
    gtk_widget_set_can_focus(widget, FALSE);
    gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    return widget;
}

}  // namespace

DownloadPrompt::DownloadPrompt(MainWindow& window, std::function<void(bool)> answer)
    : window_(window), answer_(std::move(answer)) {
    bar_ = sink_ref(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    GtkWidget* bar = bar_.get();
    gtk_widget_set_name(bar, "veska-download-prompt");
    add_screen_style(bar, kStyle);

    GtkWidget* icon = gtk_image_new_from_icon_name("folder-download-symbolic", GTK_ICON_SIZE_MENU);
    GtkWidget* question = gtk_label_new(kQuestion);
    gtk_label_set_xalign(GTK_LABEL(question), 0.0f);
    // The label takes the spare width and is cut short in a narrow tab, so the buttons keep their
    // words.
    gtk_label_set_ellipsize(GTK_LABEL(question), PANGO_ELLIPSIZE_END);
    allow_ = button(kAllow);
    block_ = button(kBlock);
    gtk_box_pack_start(GTK_BOX(bar), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), question, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(bar), allow_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), block_, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    // Set after show_all, which would otherwise skip the bar; from here a show_all on a parent
    // does not reveal it.
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_widget_hide(bar);

    connect(allow_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                static_cast<DownloadPrompt*>(self)->answer(true);
            }));
    connect(block_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                static_cast<DownloadPrompt*>(self)->answer(false);
            }));
    window_.add_view(bar, webview::Rect{0, 0, kWidth, kHeight});
}

DownloadPrompt::~DownloadPrompt() {
    // The handlers hold a bare pointer to this object, so they go before the bar is taken from the
    // window.
    signals_.clear();
    window_.remove_view(bar_.get());
}

void DownloadPrompt::connect(gpointer instance, const char* signal, GCallback callback) {
    signals_.emplace_back(instance, signal, callback, this);
}

void DownloadPrompt::open() {
    open_ = true;
    update_visibility();
}

void DownloadPrompt::close() {
    open_ = false;
    update_visibility();
}

void DownloadPrompt::answer(bool allowed) {
    // After the first answer open_ is false, so a second click does nothing until open() is called
    // again.
    if (!open_ || arming_.active())
        return;
    // Closed first, so a callback that calls open() again is not undone by this close.
    close();
    answer_(allowed);
}

void DownloadPrompt::place(const webview::Rect& tab) {
    // The widths are unsigned, so the margins come off only where they fit. A tab 1000 wide gives
    // a bar of 600 at margin 16, one 400 wide gives 368 at 16, one 20 wide gives 20 at 0.
    const auto room = tab.width > 2 * kMargin ? tab.width - 2 * kMargin : tab.width;
    const auto width = std::min<std::uint32_t>(kWidth, room);
    const auto margin = std::min<std::uint32_t>(kMargin, tab.width - width);
    window_.set_view_bounds(bar_.get(), webview::Rect{tab.x + static_cast<std::int32_t>(margin),
                                                      tab.y, width, kHeight});
}

void DownloadPrompt::set_view_shown(bool shown) {
    view_shown_ = shown;
    update_visibility();
}

void DownloadPrompt::set_covered(bool covered) {
    covered_ = covered;
    update_visibility();
}

void DownloadPrompt::update_visibility() {
    const bool visible = open_ && view_shown_ && !covered_;
    // A call that changes nothing ends here, so a second open() on a visible bar does not restart
    // the wait.
    if (visible == gtk_widget_get_visible(bar_.get()))
        return;
    gtk_widget_set_visible(bar_.get(), visible);
    if (!visible) {
        // Hiding during the wait drops the timer, so the next appearance waits in full.
        arming_.reset();
        return;
    }
    // Each time the bar appears, the buttons wait a moment before they take a click.
    gtk_widget_set_sensitive(allow_, FALSE);
    gtk_widget_set_sensitive(block_, FALSE);
    arming_.set(g_timeout_add(
        kArmMs,
        +[](gpointer self) -> gboolean {
            auto& prompt = *static_cast<DownloadPrompt*>(self);
            // The source ends by its return value, so its id is let go here rather than removed a
            // second time.
            prompt.arming_.forget();
            gtk_widget_set_sensitive(prompt.allow_, TRUE);
            gtk_widget_set_sensitive(prompt.block_, TRUE);
            return G_SOURCE_REMOVE;
        },
        this));
}

}  // namespace veska::webkitgtk
