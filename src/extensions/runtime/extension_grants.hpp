#pragma once
// What an extension's manifest grants its background beyond the interfaces every extension
// has: the "alarms" and "nativeMessaging" permissions, and the hosts whose answers its fetches
// read without CORS ("host_permissions" in Manifest V3, host patterns among "permissions" in
// V2, "<all_urls>" for every web address). Optional permissions are not granted: Veska has no
// way to ask for them.

#include <string>
#include <vector>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::extensions {

struct Grants {
    bool alarms = false;
    bool native_messaging = false;
    // The granted hosts as WebKit URL patterns (scheme://host/*). A pattern that names a port
    // is left out: WebKit's patterns know no ports, and all ports of the host would be more
    // than the extension was granted.
    std::vector<std::string> host_patterns;
};

Grants grants_of(const Manifest& manifest);

}  // namespace veska::extensions
