/*
 * Puts a search bar over a tab and drives WebKit's find controller with it. What is typed goes
 * through search() into state_, which then decides what a step does and what the label says;
 * WebKit's answers come back later as signals that update state_ and then the label. Keys in the
 * field pass through on_key(), which keeps a few and offers the rest to keys_. Whether the bar is
 * seen depends on three flags that update_visibility() joins, so each change to one of them is
 * followed by a call to it.
 */
#include "backends/webkitgtk/tools/find_bar.hpp"

#include <algorithm>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/screen_style.hpp"

namespace veska::webkitgtk {
namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 44;
constexpr int kMargin = 16;  // from the tab's right edge
// Counting and searching use the same options, or the count would not fit the matches that the
// steps visit.
constexpr guint kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The chrome's palette: toolbar #282832, address box #191922 with its focus ring #b69ef8,
// icons #d4d1df, small texts #bcb8ce, hover #ffffff17.
constexpr const char* kStyle = R"(
#veska-find {
  background-color: #282832;
  color: #f5f2ff;
  border-radius: 0 0 11px 11px;
  padding: 0 8px 4px 12px;
  font: 13px "Segoe UI", sans-serif;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.35);
}
#veska-find entry {
  background-color: #191922;
  color: #ffffff;
  caret-color: #ffffff;
  border: 1px solid transparent;
  border-radius: 11px;
  box-shadow: none;
  min-height: 28px;
  padding: 0 10px;
}
#veska-find entry:focus { border-color: #b69ef8; }
#veska-find entry image { color: #b9b6cb; }
#veska-find entry.error { color: #ffb1b8; }
#veska-find label { color: #bcb8ce; font-size: 12px; margin: 0 4px 0 8px; }
#veska-find button {
  background: none;
  border: none;
  box-shadow: none;
  color: #d4d1df;
  border-radius: 8px;
  min-width: 28px;
  min-height: 28px;
  padding: 0;
}
#veska-find button:hover { background-color: rgba(255, 255, 255, 0.09); }
#veska-find button image { color: #d4d1df; }
)";

GtkWidget* button(const char* icon, const char* tooltip) {
    GtkWidget* widget = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_tooltip_text(widget, tooltip);
    gtk_widget_set_can_focus(widget, FALSE);  // the focus stays in the field
    gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    return widget;
}

}  // namespace

FindBar::FindBar(MainWindow& window, WebKitWebView* view,
                 std::function<bool(const GdkEventKey&)> keys)
    : window_(window),
      view_(view),
      finder_(webkit_web_view_get_find_controller(view)),
      keys_(std::move(keys)) {
    bar_ = sink_ref(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2));
    GtkWidget* bar = bar_.get();
    gtk_widget_set_name(bar, "veska-find");
    add_screen_style(bar, kStyle);

    entry_ = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Auf der Seite suchen");
    gtk_widget_set_hexpand(entry_, TRUE);
    gtk_widget_set_valign(entry_, GTK_ALIGN_CENTER);
    count_ = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(count_), 13);
    gtk_label_set_xalign(GTK_LABEL(count_), 1.0);
    GtkWidget* previous_button = button("go-up-symbolic", "Vorheriger Treffer (Umschalt+F3)");
    GtkWidget* next_button = button("go-down-symbolic", "Nächster Treffer (F3)");
    GtkWidget* close_button = button("window-close-symbolic", "Schließen (Esc)");
    gtk_box_pack_start(GTK_BOX(bar), entry_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(bar), count_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), previous_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), next_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), close_button, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    // From here on a show_all on the window passes the bar by, so it appears only through
    // update_visibility(). Set after the bar's own show_all, which it would block too.
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_widget_hide(bar);

    connect(entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                static_cast<FindBar*>(self)->search();
            }));
    connect(entry_, "key-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                return static_cast<FindBar*>(self)->on_key(*event);
            }));
    connect(previous_button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                static_cast<FindBar*>(self)->step(false);
            }));
    connect(next_button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                static_cast<FindBar*>(self)->step(true);
            }));
    connect(close_button, "clicked",
            G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<FindBar*>(self)->close(); }));
    // count_matches answers here, some time after search() asked; the number goes to state_ before
    // the label is drawn from it.
    connect(finder_, "counted-matches",
            G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                auto& find = *static_cast<FindBar*>(self);
                find.state_.counted(count);
                find.show_count();
            }));
    connect(finder_, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer self) {
                auto& find = *static_cast<FindBar*>(self);
                find.state_.found();
                find.show_count();
            }));
    connect(finder_, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                auto& find = *static_cast<FindBar*>(self);
                find.state_.not_found();
                find.show_count();
            }));
    window_.add_view(bar, webview::Rect{0, 0, kWidth, kHeight});
}

FindBar::~FindBar() {
    // The handlers carry this, so they go first: nothing below can then call into a bar that is
    // being destroyed.
    signals_.clear();
    if (open_)
        webkit_find_controller_search_finish(finder_);
    window_.remove_view(bar_.get());
}

void FindBar::connect(gpointer instance, const char* signal, GCallback callback) {
    signals_.emplace_back(instance, signal, callback, this);
}

void FindBar::open() {
    open_ = true;
    update_visibility();
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    // close() ended the last search and its highlights, so a text left in the field is looked for
    // again.
    if (!state_.text().empty())
        webkit_find_controller_search(finder_, state_.text().c_str(), kOptions, G_MAXUINT);
}

void FindBar::next() {
    // There is nothing to step through while the bar is closed or has no text, so the first press
    // only opens it.
    if (!open_ || state_.text().empty()) {
        open();
        return;
    }
    step(true);
}

void FindBar::previous() {
    if (!open_ || state_.text().empty()) {
        open();
        return;
    }
    step(false);
}

void FindBar::close() {
    // Without this, closing a closed bar would take the focus from wherever it is to the page.
    if (!open_)
        return;
    open_ = false;
    webkit_find_controller_search_finish(finder_);
    update_visibility();
    // A tab in the background must not pull the keys away from the one on screen.
    if (view_shown_)
        gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::page_changed() {
    state_.page_changed();
    show_count();
}

// Right-aligned with a margin that gives way first: a tab 1000 wide at x 0 leaves 580 beside the
// bar, which then starts at 580 - 16 = 564; at 430 wide only 10 are left, the margin shrinks to 10
// and the bar starts at 0. The widths are unsigned, so both minimums also keep the subtractions
// from wrapping round.
void FindBar::place(const webview::Rect& tab) {
    const auto width = std::min<std::uint32_t>(kWidth, tab.width);
    const auto room = tab.width - width;
    const auto margin = std::min<std::uint32_t>(kMargin, room);
    const auto x = tab.x + static_cast<std::int32_t>(room - margin);
    window_.set_view_bounds(bar_.get(), webview::Rect{x, tab.y, width, kHeight});
}

void FindBar::set_view_shown(bool shown) {
    view_shown_ = shown;
    update_visibility();
}

void FindBar::set_covered(bool covered) {
    covered_ = covered;
    update_visibility();
}

void FindBar::update_visibility() {
    // open_ outlives a switch to another tab or a time in which the bar is covered, so the bar
    // comes back by itself afterwards.
    gtk_widget_set_visible(bar_.get(), open_ && view_shown_ && !covered_);
}

void FindBar::search() {
    state_.search(gtk_entry_get_text(GTK_ENTRY(entry_)));
    const auto& text = state_.text();
    // No answer from WebKit follows an empty text, so the label is refreshed here rather than by a
    // signal.
    if (text.empty()) {
        webkit_find_controller_search_finish(finder_);
        show_count();
        return;
    }
    // A new text is looked for from the top of the page, so that the count starts at 1 there.
    webkit_web_view_evaluate_javascript(view_, "getSelection().removeAllRanges()", -1,
                                        "veska-tools", nullptr, nullptr, nullptr, nullptr);
    webkit_find_controller_count_matches(finder_, text.c_str(), kOptions, G_MAXUINT);
    webkit_find_controller_search(finder_, text.c_str(), kOptions, G_MAXUINT);
}

void FindBar::step(bool forward) {
    switch (state_.step(forward)) {
        case webview::FindState::Step::SearchAgain:
            search();
            return;
        case webview::FindState::Step::None:
            return;
        case webview::FindState::Step::Move:
            break;
    }
    // The label is redrawn from state_ without waiting for WebKit, which is then sent the same
    // way; the two must agree on the direction for the count to stay true.
    show_count();
    if (forward) {
        webkit_find_controller_search_next(finder_);
    } else {
        webkit_find_controller_search_previous(finder_);
    }
}

std::string FindBar::count_text() const {
    return state_.count_text();
}

void FindBar::show_count() {
    const auto text = count_text();
    gtk_label_set_text(GTK_LABEL(count_), text.c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(entry_);
    // The class reddens the text through kStyle and has to be taken off again once something
    // matches.
    if (state_.no_match()) {
        gtk_style_context_add_class(style, "error");
    } else {
        gtk_style_context_remove_class(style, "error");
    }
}

// Returning true keeps the key from the field, false lets the field have it. Enter and F3 step
// forward, with Shift back; with Ctrl or Alt held they go on to keys_ instead, as do the keys that
// the switch does not name.
bool FindBar::on_key(const GdkEventKey& event) {
    const bool shift = (event.state & GDK_SHIFT_MASK) != 0;
    const bool plain = (event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0;
    switch (event.keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_F3:
            if (!plain)
                break;
            // Faster than the field's own pause before it reports a change.
            if (state_.text() != gtk_entry_get_text(GTK_ENTRY(entry_))) {
                search();
            } else {
                step(!shift);
            }
            return true;
        case GDK_KEY_Escape:
            close();
            return true;
        default:
            break;
    }
    // Ctrl+F again selects the text; other shortcuts act as they do in the page.
    return keys_ && keys_(event);
}

}  // namespace veska::webkitgtk
