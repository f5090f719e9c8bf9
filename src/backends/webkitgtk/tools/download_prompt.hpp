#pragma once
// The question a tab asks when its page wants to save more than one file without the user
// (webview/behaviour/download_gate.hpp): a small bar over the top left of the tab, just below
// the chrome's bar, in the chrome's colours, with "Zulassen" and "Blockieren". The buttons take
// clicks only a moment after the bar appears, so a click the page asked for just before cannot
// land on them.

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class MainWindow;

class DownloadPrompt {
  public:
    // answer gets the user's answer, once per open(); the bar has closed by then.
    DownloadPrompt(MainWindow& window, std::function<void(bool allowed)> answer);
    ~DownloadPrompt();
    DownloadPrompt(const DownloadPrompt&) = delete;
    DownloadPrompt& operator=(const DownloadPrompt&) = delete;

    void open();
    // Withdraws the question without an answer (the page is gone).
    void close();
    bool is_open() const { return open_; }

    // Follows the tab: its bounds, whether it is shown, whether it fills the window.
    void place(const webview::Rect& tab);
    void set_view_shown(bool shown);
    void set_covered(bool covered);

  private:
    void connect(gpointer instance, const char* signal, GCallback callback);
    void answer(bool allowed);
    void update_visibility();

    MainWindow& window_;
    std::function<void(bool)> answer_;
    GObjectPtr<GtkWidget> bar_;
    GtkWidget* allow_ = nullptr;  // children of bar_
    GtkWidget* block_ = nullptr;
    std::vector<SignalConnection> signals_;
    SourceId arming_;  // until it fires, the buttons take no clicks
    bool open_ = false;
    bool view_shown_ = true;
    bool covered_ = false;
};

}  // namespace veska::webkitgtk
