/*
 * Answers an extension's request for cookies from WebKit's asynchronous cookie store. A request
 * moves into a heap-allocated Read, WebKit hands that back to the static callback, and the
 * callback copies the cookies into plain structs, has them filtered by the request's details and
 * the host permissions, and passes the answer text to done. The callback works from the Read
 * alone, so it can still run after the ExtensionCookies object is destroyed.
 */
#include "backends/webkitgtk/extensions/extension_cookies.hpp"

#include <utility>

#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/extension_cookies.hpp"

namespace veska::webkitgtk {

namespace {

std::string same_site(SoupSameSitePolicy policy) {
    switch (policy) {
        case SOUP_SAME_SITE_POLICY_NONE:
            return "no_restriction";
        case SOUP_SAME_SITE_POLICY_LAX:
            return "lax";
        case SOUP_SAME_SITE_POLICY_STRICT:
            return "strict";
    }
    return "unspecified";
}

extensions::StoredCookie stored(SoupCookie* cookie) {
    // Building a std::string from a null pointer is undefined, so a null field becomes an empty
    // string.
    const auto text = [](const char* chars) { return std::string(chars ? chars : ""); };
    extensions::StoredCookie out;
    out.name = text(soup_cookie_get_name(cookie));
    out.value = text(soup_cookie_get_value(cookie));
    out.domain = text(soup_cookie_get_domain(cookie));
    out.path = text(soup_cookie_get_path(cookie));
    out.secure = soup_cookie_get_secure(cookie);
    out.http_only = soup_cookie_get_http_only(cookie);
    // A session cookie has no expiry date, so the field is then left untouched; otherwise it holds
    // Unix seconds. The date belongs to the cookie and is not released here.
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        out.expires = static_cast<double>(g_date_time_to_unix(expires));
    out.same_site = same_site(soup_cookie_get_same_site_policy(cookie));
    return out;
}

}  // namespace

// One read under way; its cancellable tells whether its extension is still there.
struct ExtensionCookies::Read {
    std::string details;
    std::vector<extensions::MatchPattern> hosts;
    GObjectPtr<GCancellable> cancellable;
    std::function<void(std::string)> done;
};

ExtensionCookies::ExtensionCookies(WebKitCookieManager* cookies,
                                   std::vector<extensions::MatchPattern> hosts)
    : cookies_(cookies, add_ref),
      hosts_(std::move(hosts)),
      cancellable_(g_cancellable_new(), adopt_ref) {}

ExtensionCookies::~ExtensionCookies() {
    // Reads still under way hold their own reference to the cancellable, so on_cookies can see the
    // cancellation after this object is gone.
    g_cancellable_cancel(cancellable_.get());
}

void ExtensionCookies::get_all(std::string details, std::function<void(std::string)> done) {
    // The hosts are copied and the cancellable referenced, so nothing in the Read points back
    // here. on_cookies frees it.
    auto* read = new Read{std::move(details), hosts_, cancellable_, std::move(done)};
    webkit_cookie_manager_get_all_cookies(cookies_.get(), cancellable_.get(), on_cookies, read);
}

void ExtensionCookies::on_cookies(GObject* manager, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Read> read(static_cast<Read*>(data));
    GError* error = nullptr;
    GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager),
                                                               result, &error);
    std::vector<extensions::StoredCookie> cookies;
    for (GList* item = list; item; item = item->next)
        cookies.push_back(stored(static_cast<SoupCookie*>(item->data)));
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    // Tested before the error, because cancellation can also come after the read succeeded; error
    // may then be null.
    if (g_cancellable_is_cancelled(read->cancellable.get())) {
        if (error)
            g_error_free(error);
        read->done(extensions::answer_error("The extension was removed."));
        return;
    }
    if (error) {
        // The message is copied before g_error_free releases its text.
        const std::string message = error->message ? error->message : "The cookies are unreadable.";
        g_error_free(error);
        read->done(extensions::answer_error(message));
        return;
    }
    const auto answer = extensions::cookies_get_all(cookies, read->details, read->hosts);
    read->done(answer.error.empty() ? extensions::answer_value(answer.value)
                                    : extensions::answer_error(answer.error));
}

}  // namespace veska::webkitgtk
