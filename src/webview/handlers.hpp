#pragma once
// The portable handlers of the UI web view and the tab web views: what each decides and which
// host event it posts. Implementations only call them.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/event_loop.hpp"
#include "webview/webview.hpp"

namespace veska::webview {

// The prefix under which the component reports a document handed over as HTML.
inline constexpr std::string_view kHtmlDocumentPrefix = "data:text/html;charset=utf-8;base64,";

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

// Handlers of a tab web view: navigation rule, title, page load, new window.
Handlers tab_handlers(const platform::EventProxy& proxy, std::uint32_t id);

// Registered by the host on every tab web view after creation.
std::function<void()> source_changed_handler(const platform::EventProxy& proxy, std::uint32_t id);
AcceleratorKeyHandler accelerator_key_handler(const platform::EventProxy& proxy);

}  // namespace veska::webview
