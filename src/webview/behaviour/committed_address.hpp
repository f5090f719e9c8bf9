#pragma once
// The address a view has committed to, as the host is to see it. A web view's address property
// also names addresses that never load: the one a load was asked for, and each redirect target,
// before the load commits or fails (a redirect to a blocked host, a download, a refused
// address). Only addresses of committed documents, and their same-document changes (fragments,
// pushState, replaceState), count here.

#include <string>

namespace veska::webview {

// The steps of a load, as every engine reports them.
enum class LoadEvent { Started, Redirected, Committed, Finished };

class CommittedAddress {
  public:
    // The view asks for a load; the engine names its address at once.
    void load_requested() { provisional_ = true; }
    // A load event with the view's uri at that moment.
    void load_changed(LoadEvent event, const char* uri);
    // A load failed; before its commit, nothing of it counts.
    void load_failed(LoadEvent event);
    // The uri property changed while the view is (or is not) loading; true when the new value
    // is a committed address to report.
    bool uri_changed(const char* uri, bool loading);

    const std::string& uri() const { return uri_; }

    // The title changed. A title told while a load has not committed belongs to the document
    // that commits next (the engine empties the title as the new document starts): it waits,
    // so that the host hears of the new address first and the old page's history record keeps
    // its title. False while it waits.
    bool title_changed() {
        title_waiting_ = provisional_;
        return !provisional_;
    }
    // After a load event has been told (a commit's address first): true once when the title
    // that waited is to be told now.
    bool take_waiting_title() {
        if (provisional_ || !title_waiting_)
            return false;
        title_waiting_ = false;
        return true;
    }

  private:
    std::string uri_;
    bool provisional_ = false;  // a load runs and has not committed yet
    bool title_waiting_ = false;
};

}  // namespace veska::webview
