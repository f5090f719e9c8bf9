#pragma once
// scripting.registerContentScripts: content scripts an extension's background adds at run
// time, read from their descriptions ({id, matches, excludeMatches, js, css, runAt, allFrames,
// persistAcrossSessions}) by Chromium's rules. Those that persist (the default) are kept in the
// Web profile and come back at the next start; all go with the extension's removal or update.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::extensions {

struct RegisteredScript {
    std::string id;
    ScriptTarget target;
    std::vector<std::string> js;  // paths in the extension's folder, without a leading "/"
    std::vector<std::string> css;
    ContentScript::RunAt run_at = ContentScript::RunAt::DocumentIdle;
    bool all_frames = false;
    bool persist = true;
    nlohmann::json description;  // as getRegisteredContentScripts gives it back
};

// The scripts of one call, or the error Chromium gives for the first that is not valid;
// `taken` are the ids registered already.
struct RegisteredScripts {
    std::vector<RegisteredScript> scripts;
    std::string error;
};
RegisteredScripts parse_registered_scripts(const nlohmann::json& list,
                                           const std::vector<std::string>& taken);

// <Web>/extension-scripts/<id>.json: the descriptions of the scripts that persist.
std::filesystem::path registered_scripts_path(const std::filesystem::path& web_data_folder,
                                              std::string_view extension_id);
// Writes them (no file for none); false when it could not.
bool save_registered_scripts(const std::filesystem::path& file,
                             const std::vector<nlohmann::json>& descriptions);
// The list kept there; an empty list when there is none or it does not read as one.
nlohmann::json load_registered_scripts(const std::filesystem::path& file);

}  // namespace veska::extensions
