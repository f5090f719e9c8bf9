#pragma once
// manifest.json of an unpacked extension: its name (localized through _locales), its version,
// its id, its content scripts with the texts of their files, its background and what else it
// asks for. A folder whose manifest is not valid gives an error, and the extension is refused.

#include <filesystem>
#include <string>
#include <vector>

#include "contract/status.hpp"
#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

struct ScriptFile {
    std::string path;  // relative to the folder, without the leading "/" a manifest may give
    std::string text;  // UTF-8
};

struct ContentScript {
    enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };

    ScriptTarget target;
    std::vector<ScriptFile> js;
    std::vector<ScriptFile> css;
    RunAt run_at = RunAt::DocumentIdle;
    bool all_frames = false;
};

// What runs while the extension is installed, whether a tab is open or not.
struct Background {
    enum class Kind {
        None,
        ServiceWorker,  // Manifest V3: one script, event-driven
        Page,           // an HTML page of the extension
        Scripts,        // scripts run in order in a page made for them
    };
    Kind kind = Kind::None;
    std::vector<std::string> files;  // the worker, the page or the scripts, relative paths
    bool module = false;             // "type": "module": scripts are ES modules
};

// The extension interfaces its scripts (content scripts, background) name, for what Veska
// cannot offer. A plain look at the texts: it may see a name in a comment, never miss a use.
struct ScriptUse {
    std::vector<std::string> interfaces;  // X of chrome.X and browser.X, sorted, each once
};

// Files a web page may load from the extension. Manifest V2 lists globs; V3 lists entries of
// globs and the pages (match patterns) allowed to load them.
struct WebAccessible {
    std::vector<std::string> globs;   // relative paths; "*" is any run of characters
    std::vector<MatchPattern> pages;  // V3: who may load them
    bool any_page = false;            // V2, or a V3 entry matching every page
};

inline constexpr int kManifestDepth = 64;

struct Manifest {
    int manifest_version = 3;
    std::string name;
    std::string version;
    // From the manifest's "key" when there is one (the same id on every machine), else from
    // the folder's path.
    std::string id;
    std::string default_locale;
    std::vector<ContentScript> content_scripts;
    ScriptUse script_use;
    Background background;
    std::vector<WebAccessible> web_accessible;
    // API permissions ("storage", "tabs"); host patterns are left out.
    std::vector<std::string> permissions;
    // Every top-level key of manifest.json, sorted by name, for what Veska cannot offer.
    std::vector<std::string> keys;
    // manifest.json as compact JSON without comments, for chrome.runtime.getManifest(). Entries
    // nested deeper than kManifestDepth are left out.
    std::string text;
};

// Reads folder/manifest.json and every file its content scripts list, only from inside the
// folder (and the trusted system tree) and within the sizes of extension_files.hpp. The name,
// localized, is at most 255 characters; the background's files must be there.
Expected<Manifest> read_manifest(const std::filesystem::path& folder,
                                 const TrustedTree& trusted = TrustedTree::system());

}  // namespace veska::extensions
