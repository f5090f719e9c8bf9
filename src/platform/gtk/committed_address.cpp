#include "platform/gtk/committed_address.hpp"

namespace veska::gtk {

void CommittedAddress::load_changed(WebKitLoadEvent event, const char* uri) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            provisional_ = true;
            break;
        case WEBKIT_LOAD_COMMITTED:
            provisional_ = false;
            if (uri && *uri)
                uri_ = uri;
            break;
        case WEBKIT_LOAD_FINISHED:
            provisional_ = false;
            break;
    }
}

void CommittedAddress::load_failed(WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_COMMITTED)
        provisional_ = false;
}

bool CommittedAddress::uri_changed(const char* uri, bool loading) {
    // While a load has not committed, the property names its address, unless nothing loads
    // any more (a refused load gives the committed address back, without a load event).
    if (provisional_ && loading)
        return false;
    provisional_ = false;
    // An empty address is a view without a document (its web process ended).
    if (!uri || !*uri)
        return false;
    uri_ = uri;
    return true;
}

}  // namespace veska::gtk
