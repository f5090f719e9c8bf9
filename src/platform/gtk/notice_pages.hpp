#pragma once
// The browser's own pages a tab shows in place of a site: the page of a load that failed on the
// network, and the notice of a page whose web process ended. Both are plain German text with
// no script; what comes from outside (the address) goes in as escaped text.

#include <glib.h>

#include <string>
#include <string_view>

namespace veska::gtk {

// Whether a failed load shows the error page. A cancelled load, a load a policy decision
// stopped (a download, an ignored navigation) and a load a plug-in takes over show nothing.
bool shows_error_page(const GError* error);

// Why a load failed, in a short German sentence, or "" when the error says nothing a user
// could act on.
std::string failure_reason(const GError* error);

// The page for a load of `uri` that failed with `error`.
std::string error_page(std::string_view uri, const GError* error);

// The notice in a tab whose web process ended.
std::string crash_notice();

}  // namespace veska::gtk
