#include "extensions/unpacked/extension_manifest.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_id.hpp"
#include "files/utf8_path.hpp"
#include "url/url.hpp"

namespace veska::extensions {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr Error kInvalidManifest{-20};

// A shown name is a short label; a longer one is refused rather than cut.
constexpr std::size_t kNameLimit = 255;

// Characters of valid UTF-8: every byte but the continuation bytes starts one.
std::size_t code_points(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Manifests and message files may carry comments, as Chromium's reader allows. The parser keeps
// its own stack, so deep nesting cannot exhaust the program's.
std::optional<json> read_json(ExtensionFolder& folder, const fs::path& relative,
                              std::size_t limit) {
    const auto text = folder.read(relative, limit);
    if (!text)
        return std::nullopt;
    auto value = json::parse(*text, nullptr, false, true);
    if (value.is_discarded())
        return std::nullopt;
    // Moved, never copied: copying walks the nesting on the program's stack.
    return std::optional<json>(std::move(value));
}

// "1", "1.2.3.4": one to four dot-separated numbers up to 65535.
bool valid_version(const std::string& version) {
    int parts = 0;
    std::size_t from = 0;
    while (true) {
        const auto dot = version.find('.', from);
        const auto part = version.substr(from, dot == std::string::npos ? dot : dot - from);
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        if (std::stoul(part) > 65535 || ++parts > 4)
            return false;
        if (dot == std::string::npos)
            return true;
        from = dot + 1;
    }
}

bool message_key(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '@';
    });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

using Messages = std::map<std::string, std::string>;

// The default locale's messages by key in lower case.
std::optional<Messages> read_messages(const json& manifest, ExtensionFolder& folder) {
    const auto locale = manifest.find("default_locale");
    if (locale == manifest.end() || !locale->is_string())
        return std::nullopt;
    const auto locale_name = locale->get<std::string>();
    if (locale_name.empty() || locale_name.find('/') != std::string::npos || locale_name == "." ||
        locale_name == "..")
        return std::nullopt;
    const auto file = read_json(
        folder, fs::path("_locales") / files::path_from_utf8(locale_name) / "messages.json",
        kMessagesLimit);
    if (!file || !file->is_object())
        return std::nullopt;
    Messages messages;
    for (const auto& [name, entry] : file->items()) {
        const auto message = entry.is_object() ? entry.find("message") : entry.end();
        if (message != entry.end() && message->is_string())
            messages.emplace(ascii_lower(name), message->get<std::string>());
    }
    return messages;
}

// Replaces every "__MSG_key__" by the default locale's message of that key, keys ignoring case.
// A reference to a message that is not there makes the text invalid, as in Chromium. Plain
// scanning: each search ends at the next "__", so the text is read about once.
std::optional<std::string> localized(const std::string& text, const json& manifest,
                                     ExtensionFolder& folder) {
    constexpr std::string_view open = "__MSG_", close = "__";
    std::optional<Messages> messages;  // read at the first reference
    std::string out;
    std::size_t from = 0;
    for (auto start = text.find(open); start != std::string::npos; start = text.find(open, from)) {
        const auto key_from = start + open.size();
        const auto key_end = text.find(close, key_from);
        if (key_end == std::string::npos)
            break;
        const std::string_view key(text.data() + key_from, key_end - key_from);
        if (!message_key(key)) {
            // Not a reference: the text stays as it is up to where a new one could begin.
            out.append(text, from, key_from - from);
            from = key_from;
            continue;
        }
        if (!messages) {
            messages = read_messages(manifest, folder);
            if (!messages)
                return std::nullopt;
        }
        const auto message = messages->find(ascii_lower(key));
        if (message == messages->end())
            return std::nullopt;
        out.append(text, from, start - from);
        out += message->second;
        from = key_end + close.size();
    }
    out.append(text, from);
    return out;
}

// Notes the interfaces a script names: every identifier after "chrome." or "browser." that does
// not itself continue a longer name.
void note_use(std::string_view text, ScriptUse& use) {
    const auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    for (std::string_view prefix : {"chrome.", "browser."}) {
        for (auto at = text.find(prefix); at != std::string_view::npos;
             at = text.find(prefix, at + 1)) {
            if (at > 0 && word(text[at - 1]))
                continue;
            auto end = at + prefix.size();
            while (end < text.size() && word(text[end]))
                ++end;
            const std::string name(text.substr(at + prefix.size(), end - at - prefix.size()));
            const auto place = std::lower_bound(use.interfaces.begin(), use.interfaces.end(), name);
            if (!name.empty() && (place == use.interfaces.end() || *place != name))
                use.interfaces.insert(place, name);
        }
    }
}

// A path the manifest gives, relative to the folder. Chromium reads "/a.js" as "a.js": one
// leading slash names the folder itself.
std::optional<std::string> relative_path(const json& entry) {
    if (!entry.is_string())
        return std::nullopt;
    auto name = entry.get<std::string>();
    if (name.starts_with('/'))
        name.erase(0, 1);
    return name;
}

// A file of the extension: inside the folder, a UTF-8 text (a leading BOM dropped).
std::optional<ScriptFile> script_file(const json& entry, ExtensionFolder& folder) {
    auto name = relative_path(entry);
    if (!name)
        return std::nullopt;
    // Names in the manifest are UTF-8, whatever the system's own narrow encoding.
    auto text = folder.read(files::path_from_utf8(*name), kContentLimit);
    if (!text || !url::is_valid_utf8(*text))
        return std::nullopt;
    if (text->starts_with("\xEF\xBB\xBF"))
        text->erase(0, 3);
    return ScriptFile{std::move(*name), std::move(*text)};
}

std::optional<std::vector<ScriptFile>> script_files(const json& entry, const char* key,
                                                    ExtensionFolder& folder) {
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

std::optional<ContentScript> content_script(const json& entry, ExtensionFolder& folder) {
    if (!entry.is_object())
        return std::nullopt;
    ContentScript script;
    auto matches = patterns(entry, "matches", true);
    auto excludes = patterns(entry, "exclude_matches", false);
    auto js = script_files(entry, "js", folder);
    auto css = script_files(entry, "css", folder);
    if (!matches || !excludes || !js || !css || (js->empty() && css->empty()))
        return std::nullopt;
    script.target = {std::move(*matches), std::move(*excludes)};
    script.js = std::move(*js);
    script.css = std::move(*css);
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

// A file the extension must have: its background's worker, page or scripts. The interfaces its
// text names are noted, for what Veska cannot offer.
std::optional<std::string> present_file(const json& entry, ExtensionFolder& folder,
                                        ScriptUse& use) {
    auto name = relative_path(entry);
    if (!name || name->empty())
        return std::nullopt;
    const auto text = folder.read(files::path_from_utf8(*name), kContentLimit);
    if (!text)
        return std::nullopt;
    note_use(*text, use);
    return name;
}

// "background": a V3 service worker, a page, or a list of scripts. Chromium takes the service
// worker in V3 only; a V3 manifest with scripts alone (as Firefox runs them) runs them as V2 does.
std::optional<Background> background(const json& manifest, int manifest_version,
                                     ExtensionFolder& folder, ScriptUse& use) {
    Background out;
    const auto entry = manifest.find("background");
    if (entry == manifest.end())
        return out;
    if (!entry->is_object())
        return std::nullopt;
    if (const auto type = entry->find("type"); type != entry->end()) {
        if (*type == "module") {
            out.module = true;
        } else if (*type != "classic") {
            return std::nullopt;
        }
    }
    const auto worker = entry->find("service_worker");
    const auto page = entry->find("page");
    const auto scripts = entry->find("scripts");
    if (manifest_version == 3 && worker != entry->end()) {
        auto file = present_file(*worker, folder, use);
        if (!file)
            return std::nullopt;
        out.kind = Background::Kind::ServiceWorker;
        out.files.push_back(std::move(*file));
        return out;
    }
    if (page != entry->end() && scripts != entry->end())
        return std::nullopt;
    if (page != entry->end()) {
        auto file = present_file(*page, folder, use);
        if (!file)
            return std::nullopt;
        out.kind = Background::Kind::Page;
        out.files.push_back(std::move(*file));
    } else if (scripts != entry->end()) {
        if (!scripts->is_array())
            return std::nullopt;
        for (const auto& item : *scripts) {
            auto file = present_file(item, folder, use);
            if (!file)
                return std::nullopt;
            out.files.push_back(std::move(*file));
        }
        if (!out.files.empty())
            out.kind = Background::Kind::Scripts;
    }
    return out;
}

// "web_accessible_resources": V2 a list of globs, V3 a list of {resources, matches}. Entries
// Veska cannot apply (only extension_ids, bad patterns) give no access rather than an error.
std::vector<WebAccessible> web_accessible(const json& manifest, int manifest_version) {
    std::vector<WebAccessible> out;
    const auto list = manifest.find("web_accessible_resources");
    if (list == manifest.end() || !list->is_array())
        return out;
    auto globs = [](const json& items) {
        std::vector<std::string> found;
        for (const auto& item : items) {
            if (auto path = relative_path(item); path && !path->empty())
                found.push_back(std::move(*path));
        }
        return found;
    };
    if (manifest_version == 2) {
        out.push_back({globs(*list), {}, true});
        return out;
    }
    for (const auto& entry : *list) {
        const auto resources = entry.is_object() ? entry.find("resources") : entry.end();
        const auto matches = entry.is_object() ? entry.find("matches") : entry.end();
        if (resources == entry.end() || !resources->is_array() || matches == entry.end() ||
            !matches->is_array())
            continue;
        WebAccessible accessible{globs(*resources), {}, false};
        for (const auto& item : *matches) {
            if (!item.is_string())
                continue;
            if (item == "<all_urls>")
                accessible.any_page = true;
            if (auto pattern = parse_match_pattern(item.get<std::string>()))
                accessible.pages.push_back(std::move(*pattern));
        }
        out.push_back(std::move(accessible));
    }
    return out;
}

// API permissions of "permissions" and "optional_permissions": the entries that are no host
// pattern.
std::vector<std::string> api_permissions(const json& manifest) {
    std::vector<std::string> out;
    for (const char* key : {"permissions", "optional_permissions"}) {
        const auto list = manifest.find(key);
        if (list == manifest.end() || !list->is_array())
            continue;
        for (const auto& item : *list) {
            if (!item.is_string())
                continue;
            auto text = item.get<std::string>();
            if (text == "<all_urls>" || text.find("://") != std::string::npos)
                continue;
            if (std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(std::move(text));
        }
    }
    return out;
}

// How deep the value nests, walked without recursion.
int depth(const json& value) {
    int deepest = 0;
    std::vector<std::pair<const json*, int>> stack{{&value, 1}};
    while (!stack.empty()) {
        const auto [at, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        if (level > kManifestDepth)
            break;
        if (at->is_structured()) {
            for (const auto& item : *at)
                stack.emplace_back(&item, level + 1);
        }
    }
    return deepest;
}

// The manifest as compact JSON, deep entries left out: writing JSON walks the nesting on the
// program's stack.
std::string manifest_text(const json& manifest) {
    json shallow = json::object();
    for (const auto& item : manifest.items()) {
        if (depth(item.value()) < kManifestDepth)
            shallow[item.key()] = item.value();
    }
    return shallow.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Expected<Manifest> read_manifest(const fs::path& path, const TrustedTree& trusted) {
    auto folder = ExtensionFolder::open(path, trusted);
    if (!folder)
        return kInvalidManifest;
    const auto manifest = read_json(*folder, "manifest.json", kManifestLimit);
    if (!manifest || !manifest->is_object())
        return kInvalidManifest;
    const auto version_number = manifest->find("manifest_version");
    if (version_number == manifest->end() || !version_number->is_number_integer() ||
        (*version_number != 2 && *version_number != 3))
        return kInvalidManifest;

    Manifest out;
    out.manifest_version = version_number->get<int>();
    for (const auto& item : manifest->items())
        out.keys.push_back(item.key());
    const auto name = manifest->find("name");
    if (name == manifest->end() || !name->is_string())
        return kInvalidManifest;
    auto shown = localized(name->get<std::string>(), *manifest, *folder);
    if (!shown || shown->empty() || code_points(*shown) > kNameLimit)
        return kInvalidManifest;
    out.name = std::move(*shown);

    const auto version = manifest->find("version");
    if (version == manifest->end() || !version->is_string() ||
        !valid_version(version->get<std::string>()))
        return kInvalidManifest;
    out.version = version->get<std::string>();

    if (const auto key = manifest->find("key"); key != manifest->end()) {
        auto id = key->is_string() ? extension_id_for_key(key->get<std::string>()) : std::nullopt;
        if (!id)
            return kInvalidManifest;
        out.id = std::move(*id);
    } else {
        out.id = extension_id_for_path(files::utf8_of(folder->root()));
    }
    if (const auto locale = manifest->find("default_locale"); locale != manifest->end()) {
        if (locale->is_string())
            out.default_locale = locale->get<std::string>();
    }

    if (const auto scripts = manifest->find("content_scripts"); scripts != manifest->end()) {
        if (!scripts->is_array())
            return kInvalidManifest;
        for (const auto& entry : *scripts) {
            auto script = content_script(entry, *folder);
            if (!script)
                return kInvalidManifest;
            for (const auto& file : script->js)
                note_use(file.text, out.script_use);
            out.content_scripts.push_back(std::move(*script));
        }
    }
    auto worker = background(*manifest, out.manifest_version, *folder, out.script_use);
    if (!worker)
        return kInvalidManifest;
    out.background = std::move(*worker);
    out.web_accessible = web_accessible(*manifest, out.manifest_version);
    out.permissions = api_permissions(*manifest);
    out.text = manifest_text(*manifest);
    return out;
}

}  // namespace veska::extensions
