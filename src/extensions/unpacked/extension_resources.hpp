#pragma once
// The files an extension serves at chrome-extension://<id>/<path>: to its own pages everything
// in its folder, to web pages only what web_accessible_resources lists for them, and each with
// the content type its name gives.

#include <string>
#include <string_view>
#include <vector>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::extensions {

inline constexpr std::string_view kExtensionScheme = "chrome-extension";

// Whether a web page at page_address (empty when unknown) may load the file at path (relative,
// decoded). V2 lists are open to every page; a V3 entry to the pages its match patterns cover.
bool web_accessible(const std::vector<WebAccessible>& lists, std::string_view path,
                    std::string_view page_address);

// "*" stands for any run of characters, "/" included, as in Chromium's resource globs.
bool glob_matches(std::string_view glob, std::string_view text);

// The content type by the file name's suffix; application/octet-stream when unknown.
std::string_view content_type(std::string_view path);

// chrome-extension://<id>/<path> with the path's bytes percent-encoded where a URL needs it.
std::string extension_url(std::string_view id, std::string_view path);

}  // namespace veska::extensions
