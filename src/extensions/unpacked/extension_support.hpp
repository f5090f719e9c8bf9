#pragma once
// What an unpacked extension asks for that Veska does not offer, as one short German line for
// the extensions view ("Toolbar-Schaltfläche und chrome.tabs werden nicht unterstützt"), so that
// an extension that cannot do its job never looks like one that works. Read from the manifest:
// its keys, its API permissions, and whether its scripts name interfaces Veska lacks.

#include <string>
#include <vector>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::extensions {

// The missing parts by their shown names, each once: those of manifest keys first, by the keys'
// names, then those of permissions in the manifest's order, then the interfaces its scripts name
// that are not offered (by name), then runtime ports.
std::vector<std::string> unsupported_parts(const Manifest& manifest);

// The line for the view; empty when nothing is missing. At most four parts are named, the rest
// counted ("und 3 weitere").
std::string unsupported_line(const std::vector<std::string>& parts);

}  // namespace veska::extensions
