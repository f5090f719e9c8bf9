#pragma once
// scripting.registerContentScripts: content scripts an extension's background adds at run
// time, read from their descriptions ({id, matches, excludeMatches, js, css, runAt, allFrames})
// by Chromium's rules. They last while the extension's background runs in this session.

#include <optional>
#include <string>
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

}  // namespace veska::extensions
