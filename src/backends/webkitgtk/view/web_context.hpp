#pragma once
// Web contexts: one user-data folder each, made into a WebKitWebContext on first use. The tab
// context also holds the user-content manager that every tab view shares (the ipc script and
// the extensions' scripts) and the extension profile.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class Downloads;
class SpareView;

struct ContextState {
    std::string folder;
    webview::ContextKind kind = webview::ContextKind::Ui;  // tabs: sandboxed, blocking, extensions
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> shared_content;
    std::shared_ptr<webview::Profile> profile;  // made on first request
    // The next tab view, made ahead (tab context only); released first, before the context.
    std::shared_ptr<SpareView> spare;
};

// The ipc document script, in every frame.
void add_ipc_script(WebKitUserContentManager* manager);

class GtkWebContext : public webview::WebContext {
  public:
    GtkWebContext(std::string folder, webview::ContextKind kind, Downloads& downloads)
        : folder_(std::move(folder)), kind_(kind), downloads_(downloads) {}
    const std::string& folder() const override { return folder_; }
    webview::ContextKind kind() const override { return kind_; }

    // Where the extension profile posts its host events; before the first state().
    void set_extension_events(std::shared_ptr<platform::EventProxy> events) {
        extension_events_ = std::move(events);
    }

    // Creates the WebKit context on first use, set up for its kind.
    std::shared_ptr<ContextState> state();

  private:
    std::string folder_;
    webview::ContextKind kind_;
    Downloads& downloads_;
    std::shared_ptr<platform::EventProxy> extension_events_;
    std::shared_ptr<ContextState> state_;
};

// The kept environment of the host: the tab context's state.
class GtkEnvironment : public webview::Environment {
  public:
    explicit GtkEnvironment(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}
    const std::shared_ptr<ContextState>& state() const { return state_; }

  private:
    std::shared_ptr<ContextState> state_;
};

}  // namespace veska::webkitgtk
