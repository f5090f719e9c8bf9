/*
 * Joins two directions of tab traffic between extensions and the host. Queries and requests are
 * answered from state_.tabs and records_, or passed on to the UI page; news from the host updates
 * records_ and reaches listener_ only when something changed. A new tab goes through created, then
 * shown or announce, so the listener hears of it before its activation.
 */
#include "host/extension_tabs.hpp"

#include <utility>

#include "host/host_state.hpp"
#include "host/protocol.hpp"
#include "host/tab_table.hpp"
#include "webview/handlers.hpp"

namespace veska::host {

ExtensionTabs& extension_tabs(HostState& state) {
    if (!state.extension_tabs)
        state.extension_tabs = std::make_shared<ExtensionTabs>(state);
    return *state.extension_tabs;
}

void ExtensionTabs::attach(webview::WebView& view, const std::shared_ptr<ExtensionTabs>& self) {
    if (attached_)
        return;
    // Set before the profile is asked, so there is a single attempt whatever its result. Without a
    // listener the records are still kept, but nobody is told. The profile gets a weak pointer and
    // so does not keep this object alive.
    attached_ = true;
    if (auto profile = view.profile(); profile && *profile)
        listener_ = (*profile)->attach_tabs(std::weak_ptr<webview::TabHost>(self));
}

std::optional<webview::TabFacts> ExtensionTabs::facts(std::uint32_t id) {
    for (auto& tab : tabs()) {
        if (tab.id == id)
            return tab;
    }
    return std::nullopt;
}

std::vector<webview::TabFacts> ExtensionTabs::tabs() {
    // The page numbers its tabs in the order it opens them, which is the strip's order but for a
    // closed tab brought back into its old place: the host is not told the strip's order. A tab
    // that shows the start page has no view yet and is no tab here.
    std::vector<webview::TabFacts> list;
    for (auto& [id, view] : state_.tabs) {
        if (id == kExtensionViewId)
            continue;
        webview::TabFacts tab;
        tab.id = id;
        // Counts only the tabs listed so far, so the skipped extension view leaves no gap: after
        // it, tabs 3 and 7 get the indexes 0 and 1.
        tab.index = static_cast<std::uint32_t>(list.size());
        tab.active = id == state_.active;
        if (auto address = view->source())
            tab.url = *address;
        if (const auto found = records_.find(id); found != records_.end()) {
            tab.title = found->second.title;
            tab.loading = found->second.loading;
        }
        list.push_back(std::move(tab));
    }
    return list;
}

webview::WebView* ExtensionTabs::view(std::uint32_t id) {
    if (id == kExtensionViewId)
        return nullptr;
    const auto found = state_.tabs.find(id);
    return found == state_.tabs.end() ? nullptr : found->second.get();
}

void ExtensionTabs::created(std::uint32_t id) {
    // Starting as loading makes a first loading(id, true) no change, so it sends no update.
    records_[id].loading = true;
    // Told once the tab is shown, which follows at once: a new tab is an active one.
    announced_ = id;
}

void ExtensionTabs::announce() {
    // Taking the id out first means a tab is announced at most once; 0 stands for none waiting.
    const auto created = std::exchange(announced_, 0);
    if (!listener_ || created == 0)
        return;
    if (auto tab = facts(created)) {
        // Remembers the address just told, so that moved with the same one stays silent.
        records_[created].url = tab->url;
        listener_->tab_created(*tab);
    }
}

void ExtensionTabs::shown(std::uint32_t id, std::uint32_t previous) {
    if (!listener_)
        return;
    announce();
    // Showing the same tab again, or an id without a tab view, is no activation.
    if (id != previous && view(id))
        listener_->tab_activated(id, previous);
}

void ExtensionTabs::closed(std::uint32_t id) {
    if (announced_ == id)
        announced_ = 0;
    // erase returns 0 for an id without a record, so a repeated close tells the listener nothing.
    if (records_.erase(id) && listener_)
        listener_->tab_removed(id);
}

void ExtensionTabs::titled(std::uint32_t id, std::string_view title) {
    const auto found = records_.find(id);
    if (found == records_.end() || found->second.title == title)
        return;
    found->second.title = title;
    if (listener_)
        if (auto tab = facts(id))
            listener_->tab_updated(*tab, webview::TabChange::Title);
}

void ExtensionTabs::moved(std::uint32_t id, std::string_view url) {
    const auto found = records_.find(id);
    if (found == records_.end() || found->second.url == url)
        return;
    // Recorded even without a listener. The address the listener gets is read afresh from the view
    // by facts.
    found->second.url = url;
    if (listener_)
        if (auto tab = facts(id))
            listener_->tab_updated(*tab, webview::TabChange::Url);
}

void ExtensionTabs::loading(std::uint32_t id, bool loading) {
    const auto found = records_.find(id);
    if (found == records_.end() || found->second.loading == loading)
        return;
    found->second.loading = loading;
    if (listener_)
        if (auto tab = facts(id))
            listener_->tab_updated(
                *tab, loading ? webview::TabChange::Loading : webview::TabChange::Complete);
}

Status ExtensionTabs::create(std::string_view url, bool active) {
    // The page opens the tab: shown, as for an address another program hands over, or behind.
    if (!webview::is_web_address(url))
        return kFailed;
    // Success means only that the page was asked; the tab's view comes later, if the page opens
    // it.
    send(state_, page_call(active ? "open" : "behind", url));
    return {};
}

Status ExtensionTabs::activate(std::uint32_t id) {
    if (!view(id))
        return kFailed;
    send(state_, page_call("pick", id));
    return {};
}

Status ExtensionTabs::navigate(std::uint32_t id, std::string_view url) {
    auto* tab = view(id);
    if (!tab || !webview::is_web_address(url))
        return kFailed;
    // Goes straight to the view, unlike activate and remove, which leave the change to the page.
    return tab->navigate(url);
}

Status ExtensionTabs::remove(std::uint32_t id) {
    if (!view(id))
        return kFailed;
    send(state_, page_call("shut", id));
    return {};
}

Status ExtensionTabs::reload(std::uint32_t id) {
    auto* tab = view(id);
    return tab ? tab->reload() : Status(kFailed);
}

}  // namespace veska::host
