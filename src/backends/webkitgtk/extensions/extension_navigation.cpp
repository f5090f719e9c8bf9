// webNavigation: the steps of each tab's top-frame navigations, read from the tab's view.
#include <memory>
#include <string>

#include "backends/webkitgtk/extensions/extension_tabs.hpp"
#include "backends/webkitgtk/extensions/tab_call.hpp"

namespace veska::webkitgtk {

using nlohmann::json;

namespace {

// The world where Veska waits for a document's DOMContentLoaded; no page or extension sees it.
constexpr const char* kNavigationWorld = "veska-navigation";
constexpr const char* kDomContentLoadedBody =
    "if (document.readyState === 'loading')\n"
    "  await new Promise((done) => document.addEventListener('DOMContentLoaded', done, { once: "
    "true }));\n"
    "return location.href;\n";

// What one tab's view tells of its navigations, alive as long as the view.
struct NavigationWatch {
    std::weak_ptr<ExtensionTabs> tabs;
    std::uint32_t tab = 0;
    bool failed = false;
    bool dom_pending = false;     // DOMContentLoaded not yet heard for the committed document
    bool finish_pending = false;  // the load finished before it was heard
    std::string finished_url;
    // The browser's error page for a failed address loads next; it is no navigation of the
    // page's (Chromium tells only the error).
    std::string error_page_for;
    bool on_error_page = false;
};

using Step = ExtensionTabs::Step;

void on_navigation_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto watch = *static_cast<std::shared_ptr<NavigationWatch>*>(data);
    auto tabs = watch->tabs.lock();
    if (!tabs)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string url = uri ? uri : "";
    if (event == WEBKIT_LOAD_STARTED) {
        watch->on_error_page = !watch->error_page_for.empty() && watch->error_page_for == url;
        watch->error_page_for.clear();
        watch->failed = false;
        watch->finish_pending = false;
    }
    if (watch->on_error_page) {
        if (event == WEBKIT_LOAD_FINISHED)
            watch->on_error_page = false;
        return;
    }
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            tabs->navigation(watch->tab, Step::Before, url, {});
            break;
        case WEBKIT_LOAD_COMMITTED:
            tabs->navigation(watch->tab, Step::Committed, url, {});
            watch->dom_pending = true;
            call_in_tab(view, kNavigationWorld, kDomContentLoadedBody, {},
                        [watch](std::optional<std::string> href, std::string) {
                            watch->dom_pending = false;
                            auto owner = watch->tabs.lock();
                            if (!owner)
                                return;
                            if (href)
                                owner->navigation(watch->tab, Step::DomContentLoaded, *href, {});
                            if (watch->finish_pending) {
                                watch->finish_pending = false;
                                owner->navigation(watch->tab, Step::Completed, watch->finished_url,
                                                  {});
                            }
                        });
            break;
        case WEBKIT_LOAD_FINISHED:
            if (watch->failed)
                break;
            // Completed comes after DOMContentLoaded, as in Chromium.
            if (watch->dom_pending) {
                watch->finish_pending = true;
                watch->finished_url = url;
            } else {
                tabs->navigation(watch->tab, Step::Completed, url, {});
            }
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
    }
}

// The view's own handler of load-failed shows the browser's error page and ends the signal's
// emission there, so the failure is heard by an emission hook, ahead of every handler.
gboolean on_navigation_failed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 4)
        return TRUE;
    auto* object = g_value_get_object(&values[0]);
    auto* data = object ? g_object_get_data(G_OBJECT(object), "veska-navigation-watch") : nullptr;
    if (!data)
        return TRUE;
    const char* uri = g_value_get_string(&values[2]);
    const auto* error = static_cast<const GError*>(g_value_get_boxed(&values[3]));
    auto watch = *static_cast<std::shared_ptr<NavigationWatch>*>(data);
    if (watch->on_error_page)
        return TRUE;
    watch->failed = true;
    // A document that committed and then stopped (another load took its place) did navigate:
    // Chromium tells no error for it, and no completion either.
    if (g_value_get_enum(&values[1]) != WEBKIT_LOAD_STARTED)
        return TRUE;
    watch->finish_pending = false;
    watch->error_page_for = uri ? uri : "";
    if (auto tabs = watch->tabs.lock())
        tabs->navigation(watch->tab, Step::Error, uri ? uri : "", error ? error->message : "");
    return TRUE;  // the hook stays
}

}  // namespace

void ExtensionTabs::navigation(std::uint32_t tab, Step step, const std::string& url,
                               const std::string& error) {
    static constexpr const char* kNames[] = {
        "webNavigation.onBeforeNavigate", "webNavigation.onCommitted",
        "webNavigation.onDOMContentLoaded", "webNavigation.onCompleted",
        "webNavigation.onErrorOccurred"};
    json details = {{"tabId", tab},        {"url", url},      {"frameId", 0},
                    {"parentFrameId", -1}, {"processId", -1}, {"frameType", "outermost_frame"}};
    if (step == Step::Committed) {
        details["transitionType"] = "link";
        details["transitionQualifiers"] = json::array();
    }
    if (step == Step::Error)
        details["error"] = error;
    for (const auto& [name, entry] : entries_) {
        if (entry.access.has("webNavigation"))
            tell(entry, kNames[static_cast<int>(step)], json::array({details}));
    }
}

void ExtensionTabs::watch_navigation(std::uint32_t tab) {
    auto* view = engine_view(tab);
    if (!view)
        return;
    // The watch lives with the view; its signals end with it.
    auto* kept = new std::shared_ptr<NavigationWatch>(std::make_shared<NavigationWatch>());
    (*kept)->tabs = weak_from_this();
    (*kept)->tab = tab;
    g_object_set_data_full(G_OBJECT(view), "veska-navigation-watch", kept, [](gpointer data) {
        delete static_cast<std::shared_ptr<NavigationWatch>*>(data);
    });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_navigation_changed), kept);
    static const gulong hook =
        g_signal_add_emission_hook(g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW), 0,
                                   on_navigation_failed, nullptr, nullptr);
    (void)hook;
}

}  // namespace veska::webkitgtk
