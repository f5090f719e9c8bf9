#include "extensions/unpacked/extension_support.hpp"

#include <algorithm>
#include <string_view>

namespace veska::extensions {

namespace {

struct Part {
    std::string_view name;   // a manifest key or an API permission
    std::string_view shown;  // empty: Veska offers it, or it needs nothing from Veska
};

// Manifest keys that ask for a part of the browser. Keys not named here need nothing (name,
// icons, content_scripts handled elsewhere, ...) or are read where they are offered.
constexpr Part kKeys[] = {
    {"page_action", "Toolbar-Schaltfläche"},
    {"chrome_url_overrides", "Ersatzseiten"},
    {"commands", "Tastenkürzel"},
    {"devtools_page", "Entwicklerwerkzeuge"},
    {"side_panel", "Seitenleiste"},
    {"sidebar_action", "Seitenleiste"},
    {"omnibox", "Adressleisten-Stichwort"},
    {"declarative_net_request", ""},  // static rulesets (runtime/dnr_state.hpp)
    {"externally_connectable", "Nachrichten von Webseiten"},
};

// API permissions by the interface they open. One not named here is shown as chrome.<name>.
constexpr Part kPermissions[] = {
    {"storage", ""},           // chrome.storage: local, sync (kept like local), session
    {"unlimitedStorage", ""},  // Veska sets no quota
    {"background", ""},        // backgrounds run whenever Veska runs
    {"cookies", ""},           // chrome.cookies.getAll in the background
    {"alarms", ""},            // chrome.alarms in backgrounds
    {"nativeMessaging", ""},   // runtime.connectNative / sendNativeMessage in backgrounds
    {"tabs", ""},              // chrome.tabs over Veska's tabs
    {"scripting", ""},         // chrome.scripting into tabs with host permission
    {"webNavigation", ""},     // top frames' navigation steps
    {"activeTab", "activeTab"},
    {"webRequest", ""},             // its events; blocking answers in V2 (below)
    {"declarativeNetRequest", ""},  // rules applied by WebKit's lists and the web process
    {"declarativeNetRequestWithHostAccess", ""},
    // getMatchedRules and onRuleMatchedDebug: the matches are made where no one counts them.
    {"declarativeNetRequestFeedback", "declarativeNetRequest-Rückmeldung"},
    {"contextMenus", ""},  // chrome.contextMenus, V2 also browser.menus
    {"menus", ""},
    {"clipboardRead", "Zwischenablage"},
    {"clipboardWrite", "Zwischenablage"},
    {"geolocation", "Standortzugriff"},
};

std::string_view shown_key(std::string_view key) {
    for (const auto& part : kKeys) {
        if (part.name == key)
            return part.shown;
    }
    return {};
}

std::string shown_permission(const std::string& permission) {
    for (const auto& part : kPermissions) {
        if (part.name == permission)
            return std::string(part.shown);
    }
    return "chrome." + permission;
}

// The interfaces the extension's scripts have (api/); "extension" for its getURL; the
// toolbar action and the context-menu items (api/action_background.js); "cookies" (getAll) in
// backgrounds with that permission, alarms (api/alarms.js); webRequest and
// declarativeNetRequest in backgrounds with their permissions; the one window
// (api/windows_background.js).
bool offered(std::string_view name) {
    for (std::string_view have :
         {"runtime", "storage", "i18n", "extension", "action", "browserAction", "contextMenus",
          "menus", "cookies", "alarms", "webRequest", "declarativeNetRequest", "tabs", "scripting",
          "webNavigation", "windows"}) {
        if (name == have)
            return true;
    }
    return false;
}

void add_once(std::vector<std::string>& parts, std::string shown) {
    if (!shown.empty() && std::find(parts.begin(), parts.end(), shown) == parts.end())
        parts.push_back(std::move(shown));
}

}  // namespace

std::vector<std::string> unsupported_parts(const Manifest& manifest) {
    std::vector<std::string> parts;
    for (const auto& key : manifest.keys)
        add_once(parts, std::string(shown_key(key)));
    for (const auto& permission : manifest.permissions) {
        // Blocking listeners: with this permission in V2, as Firefox; in V3 only for
        // extensions installed by policy, as Chromium, which Veska has none of.
        if (permission == "webRequestBlocking") {
            if (manifest.manifest_version >= 3)
                add_once(parts, "blockierendes chrome.webRequest");
            continue;
        }
        add_once(parts, shown_permission(permission));
    }
    // Every interface the scripts name beyond those offered() lists is missing.
    for (const auto& name : manifest.script_use.interfaces) {
        if (!offered(name))
            add_once(parts, "chrome." + name);
    }
    return parts;
}

std::string unsupported_line(const std::vector<std::string>& parts) {
    constexpr std::size_t kNamed = 4;
    if (parts.empty())
        return {};
    const std::size_t named = std::min(parts.size(), kNamed);
    std::string line;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            line += i + 1 == named && parts.size() <= kNamed ? " und " : ", ";
        line += parts[i];
    }
    if (parts.size() > kNamed)
        line += " und " + std::to_string(parts.size() - kNamed) + " weitere";
    return line + (parts.size() == 1 ? " wird nicht unterstützt" : " werden nicht unterstützt");
}

}  // namespace veska::extensions
