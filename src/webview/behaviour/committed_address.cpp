#include "webview/behaviour/committed_address.hpp"

namespace veska::webview {

void CommittedAddress::load_changed(LoadEvent event, const char* uri) {
    switch (event) {
        case LoadEvent::Started:
        case LoadEvent::Redirected:
            provisional_ = true;
            break;
        case LoadEvent::Committed:
            provisional_ = false;
            if (uri && *uri)
                uri_ = uri;
            break;
        case LoadEvent::Finished:
            provisional_ = false;
            break;
    }
}

void CommittedAddress::load_failed(LoadEvent event) {
    if (event != LoadEvent::Committed)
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

}  // namespace veska::webview
