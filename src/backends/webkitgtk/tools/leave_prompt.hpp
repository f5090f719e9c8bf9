#pragma once
// The question a tab asks before a page that wants it is left, in the chrome's colours at the
// top of the tab, with the browser's own text (webview/pages/leave_page.hpp). WebKit's dialog
// would show the page's text. The answer goes to WebKit's dialog, which waits meanwhile; no
// nested main loop runs.

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class MainWindow;

class LeavePrompt {
  public:
    // stayed runs after the user chose to stay on the page.
    LeavePrompt(MainWindow& window, std::function<void()> stayed);
    ~LeavePrompt();
    LeavePrompt(const LeavePrompt&) = delete;
    LeavePrompt& operator=(const LeavePrompt&) = delete;

    // Asks for WebKit's before-unload dialog; a second one while the first is open is left.
    void ask(WebKitScriptDialog* dialog, const webview::Rect& tab);
    bool is_open() const { return dialog_ != nullptr; }
    // The answer; Escape stays.
    void answer(bool leave);

  private:
    MainWindow& window_;
    std::function<void()> stayed_;
    WebKitScriptDialog* dialog_ = nullptr;  // referenced while the question is open
    GObjectPtr<GtkWidget> box_;
    GtkWidget* stay_ = nullptr;
    std::vector<SignalConnection> signals_;
};

}  // namespace veska::webkitgtk
