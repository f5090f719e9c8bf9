#pragma once
// What an extension may learn of a tab and do in it, by Chromium's rules, and the tab objects
// and requests of the tab interfaces (tabs, scripting, webNavigation). A tab's url and title go
// only to an extension with the "tabs" permission or a host permission for the tab's address;
// scripts and styles go only into tabs whose address a host permission covers (V3's
// host_permissions, V2's address patterns among its permissions; activeTab is not granted).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract/extension_tabs.hpp"
#include "extensions/unpacked/extension_manifest.hpp"
#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

// The window every tab is in: Veska has one.
inline constexpr int kWindowId = 1;

// The manifest's host permissions as match patterns; texts that are none are left out.
std::vector<MatchPattern> host_patterns(const Manifest& manifest);

// Whether one of the patterns covers the address.
bool covers(const std::vector<MatchPattern>& patterns, std::string_view address);

// What an extension may do with tabs, read once from its manifest.
class TabAccess {
  public:
    explicit TabAccess(const Manifest& manifest);
    // The tab's url and title.
    bool may_read(std::string_view address) const;
    // Scripts and styles into the tab.
    bool may_script(std::string_view address) const;
    bool has(std::string_view permission) const;

  private:
    std::vector<MatchPattern> hosts_;
    std::vector<std::string> permissions_;
};

// A tab as the extension sees it (Chromium's tabs.Tab), url and title only where it may read.
nlohmann::json tab_object(const webview::TabFacts& tab, const TabAccess& access);

// Whether the tab meets a tabs.query's conditions; an unreadable tab never meets url or title.
bool query_matches(const nlohmann::json& conditions, const webview::TabFacts& tab,
                   const TabAccess& access);

// A request of the tab interfaces: {"kind": "tab", "call": ..., "argument": ...}.
struct TabRequest {
    std::string call;  // "tabs.query", "scripting.executeScript", ...
    nlohmann::json argument;
    std::string token;  // a content script's document, for its tab
};
std::optional<TabRequest> parse_tab_request(std::string_view text);

// The token of a content script's document in any request of its, or empty.
std::string request_token(std::string_view text);

// What goes into a tab: a script (its code as text, evaluated; a func is given as its source
// and called with args) or a style sheet.
struct Injection {
    std::uint32_t tab = 0;
    bool has_tab = false;  // V2 without a tab id: the active tab
    bool all_frames = false;
    std::vector<long long> frame_ids;  // named frames; only the top one (0) is reached
    std::vector<std::string> files;
    std::string code;  // JavaScript or CSS
    bool css = false;
    bool remove = false;      // removeCSS
    bool main_world = false;  // world "MAIN": the page's own, without the extension's interfaces
};
// scripting.executeScript / insertCSS / removeCSS ({target: {tabId}, files | func + args | css}).
std::optional<Injection> parse_scripting(const nlohmann::json& details, bool css);
// V2 tabs.executeScript / insertCSS ([tabId,] {code | file, allFrames}).
std::optional<Injection> parse_v2_injection(const nlohmann::json& argument, bool css);

// Chromium's words for the refusals.
std::string no_tab_error(std::uint32_t id);
std::string no_access_error(std::string_view address);
std::string no_frame_error(long long frame, std::uint32_t tab);

// sender of a content script's message, with its tab's id, place, window and state.
std::string with_sender_tab(std::string_view envelope, const webview::TabFacts& tab);

}  // namespace veska::extensions
