#pragma once
// The dispatcher's record, created at start-up and owned by the dispatcher for the whole run.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"
#include "host/coalesced_write.hpp"
#include "host/download_indicator.hpp"
#include "host/geometry.hpp"

namespace veska::host {

// Ids come from the UI page; this one is the host's own, for the hidden extension view.
inline constexpr std::uint32_t kExtensionViewId = 4294967295u;

class ExtensionTabs;

using TabTable = std::map<std::uint32_t, std::unique_ptr<webview::WebView>>;

// The host's one clock, for the limit on new UI views; tests and the test program set their own.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct HostState {
    // The window comes first so that it outlives every view laid into it.
    std::unique_ptr<platform::Window> window;
    platform::EventProxy proxy;
    webview::WebViewFactory* views = nullptr;
    platform::Desktop* desktop = nullptr;
    std::unique_ptr<webview::WebView> ui;
    std::shared_ptr<webview::WebContext> ui_context;  // for a new UI view after its process died
    std::filesystem::path settings_path;
    std::filesystem::path history_path;
    std::filesystem::path marker_path;
    std::filesystem::path bookmarks_path;
    std::filesystem::path window_path;  // the window's size (window_size.hpp)
    // The page's writes of each stored file, coalesced (coalesced_write.hpp).
    CoalescedWrite settings_write;
    CoalescedWrite history_write;
    CoalescedWrite bookmarks_write;
    CoalescedWrite window_write;
    std::string window_text;  // the size stored last, or read at start
    std::shared_ptr<webview::WebContext> tab_context;
    std::shared_ptr<webview::BlockerFlag> blocker;
    TabTable tabs;
    // The extensions' side of the tabs (extension_tabs.hpp), made with the first tab view.
    std::shared_ptr<ExtensionTabs> extension_tabs;
    std::shared_ptr<webview::Environment> kept_environment;
    std::uint32_t panel_width = 0;
    // The extension whose page (its popup or options page) is open over the window; empty:
    // none (extension_pages.hpp).
    std::string extension_page;
    std::uint32_t suggestions = 0;  // how far the page's suggestion list reaches below the bar
    std::uint32_t active = 0;
    bool eco = true;
    DownloadIndicator downloads;  // what the downloads button shows
    // The history of closed tabs, by the page's id, newest last, for the page's `reopen`.
    std::deque<std::pair<std::uint32_t, std::string>> closed_sessions;
    // Addresses other programs handed over (`open`), kept until the page has asked for its
    // stored texts; then they go to it at once.
    bool page_ready = false;
    std::vector<std::string> opens;
    Geometry geometry;  // measured afresh at the start of every event
    // When UI views were made again after their web process died (ui_view.hpp).
    std::vector<std::chrono::steady_clock::time_point> ui_restarts;
    bool ui_dead = false;     // its process died and the limit let no new view be made yet
    bool ui_covered = false;  // the dead view's cover tells when it comes back
    Clock clock = [] { return std::chrono::steady_clock::now(); };
};

// What the host state is built from: the window, the loop's proxy, the components, and the
// data folder (it exists).
struct HostParts {
    std::unique_ptr<platform::Window> window;
    platform::EventProxy proxy;
    webview::WebViewFactory* views = nullptr;
    platform::Desktop* desktop = nullptr;
    std::filesystem::path data;
};

// The host state as the run starts: the four file paths in the data folder, the blocker flag
// from the block-off marker, the tab context `Web` and the UI context `UI`, and the UI web view
// over the whole client area showing the UI page. Fails when the UI web view cannot be made.
// Start-up, the unit tests' host world and the dispatcher benchmark all build it here.
Expected<HostState> make_host_state(HostParts parts);

// Writes every stored text still kept by its coalesced write: at exit, and before a new chrome
// reads the files.
void flush_writes(HostState& state);

}  // namespace veska::host
