#pragma once
// The host's side of the extensions' tab interfaces (contract/extension_tabs.hpp): it answers
// from the tab table and the page's own records, asks the UI page to open, show and close tabs
// (so that the strip stays the page's), and tells the tab profile's listener what became of
// the tabs, as the tab table and the dispatcher report it here.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/extension_tabs.hpp"
#include "contract/webview.hpp"

namespace veska::host {

struct HostState;

class ExtensionTabs : public webview::TabHost {
  public:
    explicit ExtensionTabs(HostState& state) : state_(state) {}

    // The profile of the tab context, from its first view: asked once for its listener.
    void attach(webview::WebView& view, const std::shared_ptr<ExtensionTabs>& self);

    // A tab view was made; it is told with the show that follows.
    void created(std::uint32_t id);
    void shown(std::uint32_t id, std::uint32_t previous);
    // A tab made without being shown is told now.
    void announce();
    void closed(std::uint32_t id);
    void titled(std::uint32_t id, std::string_view title);
    void moved(std::uint32_t id, std::string_view url);
    void loading(std::uint32_t id, bool loading);

    std::vector<webview::TabFacts> tabs() override;
    webview::WebView* view(std::uint32_t id) override;
    Status create(std::string_view url, bool active) override;
    Status activate(std::uint32_t id) override;
    Status navigate(std::uint32_t id, std::string_view url) override;
    Status remove(std::uint32_t id) override;
    Status reload(std::uint32_t id) override;

  private:
    // What the host hears of a tab besides its view.
    struct Record {
        std::string title;
        std::string url;  // as told to the listener last
        bool loading = false;
    };
    std::optional<webview::TabFacts> facts(std::uint32_t id);

    HostState& state_;
    std::map<std::uint32_t, Record> records_;
    std::shared_ptr<webview::TabListener> listener_;
    bool attached_ = false;
    std::uint32_t announced_ = 0;  // a tab made and not yet told
};

// The state's tab side, made on first use.
ExtensionTabs& extension_tabs(HostState& state);

}  // namespace veska::host
