#pragma once
// The portable handlers of the UI web view and the tab web views: what each decides and which
// host event it posts. Implementations only call them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"

namespace veska::webview {

// The prefix under which the component reports a document handed over as HTML.
inline constexpr std::string_view kHtmlDocumentPrefix = "data:text/html;charset=utf-8;base64,";

// The Windows virtual-key codes the accelerator-key handler reports, with Ctrl held: the
// browser's own shortcuts inside tabs. The page gives them their meanings.
namespace keys {
inline constexpr std::uint32_t kTab = 9;
inline constexpr std::uint32_t kD = 68;
inline constexpr std::uint32_t kH = 72;
inline constexpr std::uint32_t kJ = 74;
inline constexpr std::uint32_t kL = 76;  // the host also moves the focus to the UI web view
inline constexpr std::uint32_t kT = 84;
inline constexpr std::uint32_t kW = 87;
inline constexpr std::uint32_t kShiftT = 1000;  // T with Shift also held
inline constexpr std::array<std::uint32_t, 7> kCaught = {kD, kH, kJ, kL, kT, kW, kTab};
}  // namespace keys

// An http or https address (the scheme in lower case, as the page writes it): what a tab is
// made for and what a page's new-window request is reported with.
constexpr bool is_web_address(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://");
}

// Tabs show http, https, blob and exactly about:blank; everything else is refused.
bool tab_navigation_allowed(std::string_view uri);

// The UI view shows its own page once: the first HTML document, then nothing else.
class UiNavigationRule {
  public:
    bool allow(std::string_view uri);

  private:
    bool loaded_ = false;
};

// The host event the UI web view posts when its web process has died.
inline constexpr std::string_view kUiCrashedEvent = "crashed";

// Handlers of the UI web view: navigation lock, new-window refusal, message forwarder, and the
// report of a dead web process.
Handlers ui_handlers(const platform::EventProxy& proxy);

// What a tab's load tells the chrome: its progress in whole percent while it loads, then that it
// is done. The component reports far more often than the percent changes; only changes are told.
class LoadReport {
  public:
    static constexpr std::uint32_t kDone = 0xFFFFFFFF;
    // The percent (0 to 100) or kDone to tell, or nothing.
    std::optional<std::uint32_t> update(bool loading, double progress);

  private:
    bool loading_ = false;
    std::uint32_t percent_ = 0;
};

// A site's icon as the chrome takes it: a PNG image as a data: address, "" for none. The page
// draws nothing that does not start with kIconPrefix.
inline constexpr std::string_view kIconPrefix = "data:image/png;base64,";
std::string icon_value(std::string_view png);

// Handlers of a tab web view: navigation rule, title, page load and its progress, the site's
// icon, new window.
Handlers tab_handlers(const platform::EventProxy& proxy, std::uint32_t id);

// Registered by the host on every tab web view after creation.
std::function<void()> source_changed_handler(const platform::EventProxy& proxy, std::uint32_t id);
AcceleratorKeyHandler accelerator_key_handler(const platform::EventProxy& proxy);

}  // namespace veska::webview
