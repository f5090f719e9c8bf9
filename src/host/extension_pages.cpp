/*
 * Opens and closes extension pages through whichever web view reaches their profile, and tracks
 * the open one by its extension id in state.extension_page. An empty id there means that no page
 * is open. Both opening calls close the recorded page first.
 */
#include "host/extension_pages.hpp"

#include "host/geometry.hpp"
#include "host/tab_table.hpp"

namespace veska::host {

namespace {

// The view that reaches the extension profile: the shown tab's, else the first (the hidden
// extension view when no tab is open).
webview::WebView* profile_view(HostState& state) {
    if (const auto shown = state.tabs.find(state.active); shown != state.tabs.end())
        return shown->second.get();
    if (!ensure_extension_view(state))
        return nullptr;
    return state.tabs.begin()->second.get();
}

}  // namespace

void extension_action(HostState& state, std::uint32_t top, std::string_view extension) {
    if (extension.empty())
        return;
    // A second click on the same action closes its popup.
    if (state.extension_page == extension) {
        close_extension_page(state);
        return;
    }
    close_extension_page(state);
    auto* view = profile_view(state);
    if (!view)
        return;
    // A window no wider than the panel puts the anchor at 0 instead of subtracting past zero.
    const auto left = state.geometry.width > kPanelWidth ? state.geometry.width - kPanelWidth : 0;
    const webview::Rect anchor{static_cast<std::int32_t>(left),
                               static_cast<std::int32_t>(std::max(top, kBarHeight)), kPanelWidth,
                               0};
    const auto tab = state.tabs.contains(state.active) ? state.active : 0;
    // The id is not recorded here but in extension_page_opened, once the popup is reported open.
    ignore(view->click_extension_action(extension, anchor, tab));
}

void extension_options(HostState& state, std::string_view extension) {
    if (extension.empty())
        return;
    close_extension_page(state);
    auto* view = profile_view(state);
    if (!view)
        return;
    // Unlike a popup, an options page is recorded at once, and only if opening succeeded.
    if (view->open_extension_options(extension, tab_rect(state.geometry, state.panel_width)))
        state.extension_page = std::string(extension);
}

void extension_page_opened(HostState& state, std::string_view extension) {
    state.extension_page = std::string(extension);
}

void extension_page_closed(HostState& state, std::string_view extension) {
    // A late report about an earlier page must not clear the record of the page that replaced it.
    if (state.extension_page == extension)
        state.extension_page.clear();
}

void close_extension_page(HostState& state) {
    if (state.extension_page.empty())
        return;
    // Cleared before the view is asked to close, so a later closing report for this id finds
    // nothing left to clear.
    state.extension_page.clear();
    if (!state.tabs.empty())
        ignore(state.tabs.begin()->second->close_extension_page());
}

}  // namespace veska::host
