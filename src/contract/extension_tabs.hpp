#pragma once
// What an extension runtime needs of the browser's tabs. The host owns the tab table: it answers
// the runtime's questions and carries out its requests (TabHost), and tells it what became of
// the tabs (TabListener). An engine's extension profile takes the host through
// Profile::attach_tabs; it keeps no table of its own. The steps of a tab's navigations
// (webNavigation) the engine's profile reads from the tab's view itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contract/status.hpp"

namespace veska::webview {

class WebView;

// One tab as the host knows it.
struct TabFacts {
    std::uint32_t id = 0;
    std::uint32_t index = 0;  // its place among the tabs, from 0
    bool active = false;
    bool loading = false;
    std::string url;
    std::string title;
    friend bool operator==(const TabFacts&, const TabFacts&) = default;
};

// What changed in a tab, for onUpdated.
enum class TabChange { Loading, Complete, Url, Title };

class TabHost {
  public:
    virtual ~TabHost() = default;
    // Every tab that shows a site, in the order the host knows (the strip's, as far as it can).
    virtual std::vector<TabFacts> tabs() = 0;
    // The tab's web view, for scripts run in it; null when there is no such tab.
    virtual WebView* view(std::uint32_t id) = 0;
    // A new tab at the address; it is told by TabListener::tab_created once it exists.
    virtual Status create(std::string_view url, bool active) = 0;
    virtual Status activate(std::uint32_t id) = 0;
    virtual Status navigate(std::uint32_t id, std::string_view url) = 0;
    virtual Status remove(std::uint32_t id) = 0;
    virtual Status reload(std::uint32_t id) = 0;
};

class TabListener {
  public:
    virtual ~TabListener() = default;
    virtual void tab_created(const TabFacts& tab) = 0;
    virtual void tab_updated(const TabFacts& tab, TabChange change) = 0;
    virtual void tab_activated(std::uint32_t id, std::uint32_t previous) = 0;
    virtual void tab_removed(std::uint32_t id) = 0;
};

}  // namespace veska::webview
