/*
 * Reads script descriptions into RegisteredScript values and keeps descriptions in one file per
 * extension. parse_registered_scripts takes all scripts of a call or none, stopping at the first
 * bad one. Each script carries a description with the same keys the parser reads, so a list that
 * was saved and loaded again can go through the parser once more.
 */
#include "extensions/runtime/registered_scripts.hpp"

#include <algorithm>
#include <system_error>

#include "files/atomic_write.hpp"
#include "files/read_file.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// Null stands for an absent key and succeeds with nothing added. On failure, out may already hold
// the entries before the bad one.
bool patterns(const json& list, std::vector<MatchPattern>& out) {
    if (list.is_null())
        return true;
    if (!list.is_array())
        return false;
    for (const auto& entry : list) {
        auto pattern =
            entry.is_string() ? parse_match_pattern(entry.get<std::string>()) : std::nullopt;
        if (!pattern)
            return false;
        out.push_back(std::move(*pattern));
    }
    return true;
}

// Follows the same rules as patterns for null and failure. A leading slash is cut, so "/a.js" and
// "a.js" give the same path.
bool paths(const json& list, std::vector<std::string>& out) {
    if (list.is_null())
        return true;
    if (!list.is_array())
        return false;
    for (const auto& entry : list) {
        if (!entry.is_string() || entry.get<std::string>().empty())
            return false;
        auto path = entry.get<std::string>();
        if (path.starts_with('/'))
            path.erase(0, 1);
        out.push_back(std::move(path));
    }
    return true;
}

}  // namespace

RegisteredScripts parse_registered_scripts(const json& list,
                                           const std::vector<std::string>& taken) {
    RegisteredScripts out;
    if (!list.is_array()) {
        out.error = "Invalid scripts.";
        return out;
    }
    // Starts with the ids registered before and grows with each accepted script, so a repeat
    // within the same call is caught too.
    std::vector<std::string> ids = taken;
    for (const auto& entry : list) {
        const auto fail = [&out](std::string error) {
            // Scripts accepted earlier in the call are dropped, so an error never comes with part
            // of the list.
            out.scripts.clear();
            out.error = std::move(error);
            return out;
        };
        // The entry is const, where indexing a missing key is undefined, so contains has to come
        // first.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
            return fail("Invalid script.");
        RegisteredScript script;
        script.id = entry["id"].get<std::string>();
        if (script.id.empty())
            return fail("Script's ID must not be empty");
        if (script.id.starts_with('_'))
            return fail("Script's ID '" + script.id + "' must not start with '_'");
        if (std::find(ids.begin(), ids.end(), script.id) != ids.end())
            return fail("Duplicate script ID '" + script.id + "'");
        if (!patterns(entry.value("matches", json()), script.target.matches) ||
            !patterns(entry.value("excludeMatches", json()), script.target.excludes))
            return fail("Invalid match pattern.");
        // Absent, null and empty matches all end here. Past this point the key is known to exist,
        // which the description below relies on when it indexes it.
        if (script.target.matches.empty())
            return fail("Script with ID '" + script.id +
                        "' must specify at least one match pattern");
        if (!paths(entry.value("js", json()), script.js) ||
            !paths(entry.value("css", json()), script.css))
            return fail("Invalid script files.");
        if (script.js.empty() && script.css.empty())
            return fail("Script with ID '" + script.id +
                        "' must specify at least one js or css file");
        // Compared as JSON, so a value that is not a string equals none of the names and is
        // refused. The default needs no branch, as the struct starts with DocumentIdle.
        const auto run_at = entry.value("runAt", json("document_idle"));
        if (run_at == "document_start")
            script.run_at = ContentScript::RunAt::DocumentStart;
        else if (run_at == "document_end")
            script.run_at = ContentScript::RunAt::DocumentEnd;
        else if (run_at != "document_idle")
            return fail("Invalid runAt.");
        script.all_frames = entry.value("allFrames", false) == true;
        script.persist = entry.value("persistAcrossSessions", true) != false;
        // File lists are given back as the extension wrote them, "/a.js" with its slash, while
        // script.js holds the shortened path. Absent settings are filled in with their defaults.
        script.description = {{"id", script.id},
                              {"matches", entry["matches"]},
                              {"js", entry.value("js", json::array())},
                              {"css", entry.value("css", json::array())},
                              {"runAt", run_at},
                              {"allFrames", script.all_frames},
                              {"persistAcrossSessions", script.persist},
                              {"world", "ISOLATED"}};
        // Present only when it was given, unlike the keys above.
        if (entry.contains("excludeMatches"))
            script.description["excludeMatches"] = entry["excludeMatches"];
        ids.push_back(script.id);
        out.scripts.push_back(std::move(script));
    }
    return out;
}

std::filesystem::path registered_scripts_path(const std::filesystem::path& web_data_folder,
                                              std::string_view extension_id) {
    return web_data_folder / "extension-scripts" / (std::string(extension_id) + ".json");
}

bool save_registered_scripts(const std::filesystem::path& file,
                             const std::vector<json>& descriptions) {
    std::error_code error;
    if (descriptions.empty()) {
        // Removing a file that does not exist is no error, so saving an empty list twice succeeds
        // both times.
        std::filesystem::remove(file, error);
        return !error;
    }
    std::filesystem::create_directories(file.parent_path(), error);
    // Parentheses make the vector itself the array; braces would wrap it in one more.
    const json list(descriptions);
    // Nothing is written when the folder could not be made. The mode lets only the owner read and
    // write the file.
    return !error && files::write_atomically(
                         file, list.dump(-1, ' ', true, json::error_handler_t::replace), 0600);
}

json load_registered_scripts(const std::filesystem::path& file) {
    // Kept descriptions are small; a file far larger is none of ours.
    constexpr std::size_t kLimit = 4 << 20;
    const auto text = files::read_regular_file(file, kLimit);
    // No text gives null and malformed text a discarded value; neither is an array, so both end as
    // the empty list. Only the outer array is checked here, not its entries.
    auto list = text ? json::parse(*text, nullptr, false) : json();
    return list.is_array() ? list : json::array();
}

}  // namespace veska::extensions
