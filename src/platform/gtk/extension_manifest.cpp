/*
 * Turns an unpacked extension folder into a Manifest: its shown name, its version, and its content
 * scripts with their match patterns and the full text of their files. read_manifest drives the
 * work and passes the parsed JSON down to helpers that each check one kind of value. A helper
 * answers nullopt for a value it cannot use, and read_manifest turns that into kInvalidManifest,
 * so one bad script entry refuses the whole manifest. The script files are read during the call,
 * so the result holds copies and later changes on disk do not reach it.
 */
#include "platform/gtk/extension_manifest.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <system_error>

#include <nlohmann/json.hpp>

namespace veska::gtk {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The one error for every refusal here; a caller cannot tell from it which check failed.
constexpr Error kInvalidManifest{-20};

// An empty file gives an empty string, while a missing path or a folder gives nullopt. The
// error_code overload keeps a failed lookup from throwing.
std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return text;
}

// Manifests and message files may carry comments, as Chromium's reader allows.
std::optional<json> read_json(const fs::path& path) {
    const auto text = read_file(path);
    if (!text)
        return std::nullopt;
    // The last two arguments turn exceptions off and comments on; a syntax error then comes back
    // as a discarded value.
    auto value = json::parse(*text, nullptr, false, true);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// "1", "1.2.3.4": one to four dot-separated numbers up to 65535.
bool valid_version(const std::string& version) {
    int parts = 0;
    std::size_t from = 0;
    while (true) {
        const auto dot = version.find('.', from);
        // Without a further dot the count is npos, which takes the rest of the text. "1." and
        // "1..2" both yield an empty part and are refused below.
        const auto part = version.substr(from, dot == std::string::npos ? dot : dot - from);
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        // The limit of five digits above keeps stoul from overflowing. The count goes up after the
        // range check, so the fifth part of "1.2.3.4.5" makes it 5 and is refused.
        if (std::stoul(part) > 65535 || ++parts > 4)
            return false;
        if (dot == std::string::npos)
            return true;
        from = dot + 1;
    }
}

// Resolves every "__MSG_key__" through the default locale's messages; keys ignore case.
std::optional<std::string> localized(const std::string& text, const json& manifest,
                                     const fs::path& folder) {
    static const std::regex message(R"(__MSG_([A-Za-z0-9_@]+)__)");
    // A plain name needs neither default_locale nor a messages file.
    if (!std::regex_search(text, message))
        return text;
    const auto locale = manifest.find("default_locale");
    if (locale == manifest.end() || !locale->is_string())
        return std::nullopt;
    const auto locale_name = locale->get<std::string>();
    // The name has to be a single path component, so that the joined path stays below _locales.
    if (locale_name.empty() || locale_name.find('/') != std::string::npos || locale_name == "." ||
        locale_name == "..")
        return std::nullopt;
    const auto messages = read_json(folder / "_locales" / locale_name / "messages.json");
    if (!messages || !messages->is_object())
        return std::nullopt;

    // `from` marks the end of what has been copied. For "My __MSG_app__!" the loop appends "My ",
    // then the message, and the last append adds "!".
    std::string out;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), message), end; it != end; ++it) {
        out.append(from, (*it)[0].first);
        from = (*it)[0].second;
        g_autofree char* key = g_ascii_strdown((*it)[1].str().c_str(), -1);
        // A key without a usable message adds nothing, so a name made only of such a key ends up
        // empty, which read_manifest refuses.
        for (const auto& [name, entry] : messages->items()) {
            g_autofree char* lowered = g_ascii_strdown(name.c_str(), -1);
            if (g_strcmp0(lowered, key) == 0 && entry.is_object() && entry.contains("message") &&
                entry["message"].is_string()) {
                // The message goes in as it is: a "__MSG_" key inside it is not resolved again.
                out += entry["message"].get<std::string>();
                break;
            }
        }
    }
    out.append(from, text.cend());
    return out;
}

// A file of the extension: relative, inside the folder, a UTF-8 text (a leading BOM dropped).
std::optional<ScriptFile> script_file(const json& entry, const fs::path& folder) {
    if (!entry.is_string())
        return std::nullopt;
    const auto name = entry.get<std::string>();
    const fs::path relative(name);
    if (name.empty() || relative.is_absolute())
        return std::nullopt;
    // Compared by component: "a/../b.js" is refused, "a..b.js" is not.
    for (const auto& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    auto text = read_file(folder / relative);
    // With an explicit length, g_utf8_validate also refuses a text that contains a NUL byte.
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
        return std::nullopt;
    if (text->starts_with("\xEF\xBB\xBF"))
        text->erase(0, 3);
    return ScriptFile{name, std::move(*text)};
}

// A missing key is an empty list, not a failure; a single unusable file fails the whole list. The
// manifest's order is kept.
std::optional<std::vector<ScriptFile>> script_files(const json& entry, const char* key,
                                                    const fs::path& folder) {
    std::vector<ScriptFile> files;
    const auto list = entry.find(key);
    if (list == entry.end())
        return files;
    if (!list->is_array())
        return std::nullopt;
    for (const auto& item : *list) {
        auto file = script_file(item, folder);
        if (!file)
            return std::nullopt;
        files.push_back(std::move(*file));
    }
    return files;
}

// `required` refuses both a missing and an empty list. An optional list may be either, but a
// pattern in it that does not parse still fails it.
std::optional<std::vector<MatchPattern>> patterns(const json& entry, const char* key,
                                                  bool required) {
    std::vector<MatchPattern> out;
    const auto list = entry.find(key);
    if (list == entry.end())
        return required ? std::nullopt : std::optional(out);
    if (!list->is_array() || (required && list->empty()))
        return std::nullopt;
    for (const auto& item : *list) {
        if (!item.is_string())
            return std::nullopt;
        auto pattern = parse_match_pattern(item.get<std::string>());
        if (!pattern)
            return std::nullopt;
        out.push_back(std::move(*pattern));
    }
    return out;
}

std::optional<ContentScript> content_script(const json& entry, const fs::path& folder) {
    if (!entry.is_object())
        return std::nullopt;
    ContentScript script;
    auto matches = patterns(entry, "matches", true);
    auto excludes = patterns(entry, "exclude_matches", false);
    auto js = script_files(entry, "js", folder);
    auto css = script_files(entry, "css", folder);
    // An entry needs at least one script or style sheet; either kind alone is enough.
    if (!matches || !excludes || !js || !css || (js->empty() && css->empty()))
        return std::nullopt;
    script.target = {std::move(*matches), std::move(*excludes)};
    script.js = std::move(*js);
    script.css = std::move(*css);
    // Without the key, script keeps the run_at that ContentScript starts with. A value that is not
    // a string equals none of the three names and is refused like an unknown one.
    if (const auto run_at = entry.find("run_at"); run_at != entry.end()) {
        if (*run_at == "document_start") {
            script.run_at = ContentScript::RunAt::DocumentStart;
        } else if (*run_at == "document_end") {
            script.run_at = ContentScript::RunAt::DocumentEnd;
        } else if (*run_at == "document_idle") {
            script.run_at = ContentScript::RunAt::DocumentIdle;
        } else {
            return std::nullopt;
        }
    }
    if (const auto all_frames = entry.find("all_frames"); all_frames != entry.end()) {
        if (!all_frames->is_boolean())
            return std::nullopt;
        script.all_frames = all_frames->get<bool>();
    }
    return script;
}

}  // namespace

Expected<Manifest> read_manifest(const fs::path& folder) {
    const auto manifest = read_json(folder / "manifest.json");
    if (!manifest || !manifest->is_object())
        return kInvalidManifest;
    const auto version_number = manifest->find("manifest_version");
    // Only a JSON integer passes: "3" as a string or 3.0 is refused.
    if (version_number == manifest->end() || !version_number->is_number_integer() ||
        (*version_number != 2 && *version_number != 3))
        return kInvalidManifest;

    Manifest out;
    const auto name = manifest->find("name");
    if (name == manifest->end() || !name->is_string())
        return kInvalidManifest;
    auto shown = localized(name->get<std::string>(), *manifest, folder);
    if (!shown || shown->empty())
        return kInvalidManifest;
    out.name = std::move(*shown);

    const auto version = manifest->find("version");
    if (version == manifest->end() || !version->is_string() ||
        !valid_version(version->get<std::string>()))
        return kInvalidManifest;
    out.version = version->get<std::string>();

    // An extension without content scripts is valid and leaves the list empty.
    if (const auto scripts = manifest->find("content_scripts"); scripts != manifest->end()) {
        if (!scripts->is_array())
            return kInvalidManifest;
        for (const auto& entry : *scripts) {
            auto script = content_script(entry, folder);
            if (!script)
                return kInvalidManifest;
            out.content_scripts.push_back(std::move(*script));
        }
    }
    return out;
}

}  // namespace veska::gtk
