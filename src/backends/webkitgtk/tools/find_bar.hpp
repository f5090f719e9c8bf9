#pragma once
// The find bar of a tab view: a search field, the match count and buttons, laid over the top
// right of the tab just below the chrome's bar, drawn in the chrome's colours. It searches with
// WebKit's find controller; the host knows nothing of it.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"
#include "webview/behaviour/find_state.hpp"

namespace veska::webkitgtk {

class MainWindow;

class FindBar {
  public:
    // keys gets the key presses in the field that the bar does not use itself (the browser's
    // shortcuts); it returns true for a key it took.
    FindBar(MainWindow& window, WebKitWebView* view, std::function<bool(const GdkEventKey&)> keys);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Shows the bar with the focus in its field, the text selected.
    void open();
    // The next or previous match; opens the bar when it is closed.
    void next();
    void previous();
    // Hides the bar, clears the highlights and gives the focus back to the page.
    void close();
    bool is_open() const { return open_; }

    // A new document: the matches of the old one are gone; the next step looks again.
    void page_changed();

    // Follows the tab: its bounds, whether it is shown, whether it fills the window.
    void place(const webview::Rect& tab);
    void set_view_shown(bool shown);
    void set_covered(bool covered);

    // The text on the count label (for tests and the accessibility name).
    std::string count_text() const;

  private:
    void connect(gpointer instance, const char* signal, GCallback callback);
    void search();
    void step(bool forward);
    void show_count();
    void update_visibility();
    bool on_key(const GdkEventKey& event);

    MainWindow& window_;
    WebKitWebView* view_;  // the tab's, which outlives the bar
    WebKitFindController* finder_;
    std::function<bool(const GdkEventKey&)> keys_;
    GObjectPtr<GtkWidget> bar_;
    GtkWidget* entry_ = nullptr;  // children of bar_
    GtkWidget* count_ = nullptr;
    std::vector<SignalConnection> signals_;
    webview::FindState state_;
    bool open_ = false;
    bool view_shown_ = true;
    bool covered_ = false;
};

}  // namespace veska::webkitgtk
