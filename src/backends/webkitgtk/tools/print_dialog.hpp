#pragma once
// The print dialog of a tab view. It never runs a nested main loop (WebKit's own dialog does,
// and a page calling print() again after each dismissal could hold the program in it): the
// dialog is shown, its answer arrives as a signal, and the page is printed in the background.
// One dialog at a time per view; requests while one is open are dropped.

#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class PrintDialog {
  public:
    explicit PrintDialog(GtkWindow* parent) : parent_(parent) {}
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    // Shows the dialog for operation unless one is open; false when the request was dropped.
    // Printing to a file proposes the page's title as the file's name.
    bool open(WebKitPrintOperation* operation, std::string_view title);
    bool is_open() const { return dialog_ != nullptr; }

  private:
    struct Job {
        GObjectPtr<WebKitPrintOperation> operation;
        SignalConnection finished;
    };

    void answer(int response);
    void close_dialog();

    GtkWindow* parent_;
    GtkWidget* dialog_ = nullptr;  // owned: destroyed by close_dialog
    GObjectPtr<WebKitPrintOperation> operation_;
    SignalConnection response_;
    GObjectPtr<GtkPrintSettings> settings_;  // the last ones chosen, offered again
    GObjectPtr<GtkPageSetup> page_setup_;
    std::vector<std::unique_ptr<Job>> jobs_;  // printing; kept until WebKit is done
};

}  // namespace veska::webkitgtk
