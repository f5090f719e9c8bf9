#pragma once
// An extension's background as one hidden page of its own origin: the extension's page itself,
// or a page Veska makes that runs its scripts in order (V2 scripts, a V3 service worker run as a
// worker-like script: `self`, importScripts, install and activate). Before any script of the
// page runs, the background script gives it chrome.runtime (and browser.runtime).

#include <string>
#include <string_view>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::extensions {

// The page Veska makes, at the path Chromium gives its own for background scripts; a path with
// a leading "_" is kept for the browser, so no extension file can be there.
inline constexpr std::string_view kGeneratedBackgroundPage = "_generated_background_page.html";

// Why the background starts: the program started, the extension was installed, or it was
// installed anew over itself (the version before is told); or its page ended unasked (its web
// process went away) and it runs again, with no launch event, as a woken service worker.
struct Launch {
    enum class Reason { Startup, Install, Update, Restart };
    Reason reason = Reason::Startup;
    std::string previous_version;
};

// The path below chrome-extension://<id>/ the background view loads; empty without background.
std::string background_path(const Background& background);

// The HTML of the generated page, for the kinds that have one (worker, scripts).
std::string generated_background_page(const Background& background);

// What the extension's interfaces are given besides the manifest.
struct ApiData {
    std::string bridge;           // the name of the extension's script message handler
    std::string messages = "{}";  // i18n's table (extensions/runtime/extension_i18n.hpp), JSON
    std::string ui_language = "en-US";
};

// The script that runs first in each of the background's documents: the extension's data goes
// in as JSON values, never as code.
std::string background_script(const Manifest& manifest, const Launch& launch, const ApiData& api);

// The script that runs in the extension's content-script world before its content scripts:
// runtime (messages to the background), storage and i18n.
std::string content_api_script(const Manifest& manifest, const ApiData& api);

// The script of the extension's own pages that Veska shows (popup, options): a background's
// interfaces without its launch events; their runtime messages go to the background.
std::string page_api_script(const Manifest& manifest, const ApiData& api);

}  // namespace veska::extensions
