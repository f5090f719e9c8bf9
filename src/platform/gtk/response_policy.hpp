#pragma once
// What a view does with a response to a frame's navigation. WebKit shows what it can and saves
// attachments; everything else it would drop without a trace (an .iso or .zip served without
// "Content-Disposition: attachment"). Such responses are saved as downloads instead, exactly
// like attachments; the frame keeps the document it showed.

#include <webkit2/webkit2.h>

namespace veska::gtk {

// True when the response is to be downloaded although WebKit would not: a type the view cannot
// show, in a successful answer with content (not 204/205, not an HTTP error).
bool download_instead(WebKitResponsePolicyDecision* decision);

}  // namespace veska::gtk
