/*
 * Derives an extension's rights over tabs from its manifest and applies them to tab facts and
 * requests. TabAccess holds the host patterns and the permission list; tab_object and
 * query_matches ask its may_read before a url or title is given out or compared. The parse
 * functions turn request JSON into TabRequest and Injection values and answer malformed input with
 * an empty optional. They check form only: whether the tab exists and may be scripted is left to
 * their caller, for whom the refusal texts are built here too.
 */
#include "extensions/runtime/tab_access.hpp"

#include <algorithm>
#include <regex>

#include "extensions/unpacked/extension_resources.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// Host permissions are match patterns for web addresses; other texts in a V2 permission list
// are API permissions.
void add_patterns(const json& list, std::vector<MatchPattern>& out) {
    if (!list.is_array())
        return;
    for (const auto& entry : list) {
        if (!entry.is_string())
            continue;
        const auto text = entry.get<std::string>();
        // An API permission such as "storage" has no "://" and is skipped. "<all_urls>" has none
        // either, so it is let through by name.
        if (text != "<all_urls>" && text.find("://") == std::string::npos)
            continue;
        if (auto pattern = parse_match_pattern(text))
            out.push_back(std::move(*pattern));
    }
}

// Chromium's title query: "*" for any run of characters, case-sensitive.
bool title_matches(std::string_view glob, std::string_view title) {
    return glob_matches(glob, title);
}

// A lone string is wrapped in a list, so both forms of the condition take the same loop. One entry
// that is no valid pattern fails the whole condition, and an empty list matches no tab.
bool url_condition(const json& condition, std::string_view address) {
    std::vector<MatchPattern> patterns;
    const json list = condition.is_array() ? condition : json::array({condition});
    for (const auto& entry : list) {
        if (!entry.is_string())
            return false;
        auto pattern = parse_match_pattern(entry.get<std::string>());
        if (!pattern)
            return false;
        patterns.push_back(std::move(*pattern));
    }
    return covers(patterns, address);
}

std::string text(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// One entry that is not a string voids the whole list. An empty list is returned as it is, so a
// caller that needs entries must test for that.
std::optional<std::vector<std::string>> string_list(const json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& entry : value) {
        if (!entry.is_string())
            return std::nullopt;
        out.push_back(entry.get<std::string>());
    }
    return out;
}

}  // namespace

std::vector<MatchPattern> host_patterns(const Manifest& manifest) {
    std::vector<MatchPattern> patterns;
    // With exceptions off, bad text parses to a discarded value, which is not an object, so an
    // unreadable manifest ends with no host patterns.
    const auto parsed = json::parse(manifest.text, nullptr, false);
    if (!parsed.is_object())
        return patterns;
    const char* key = manifest.manifest_version >= 3 ? "host_permissions" : "permissions";
    if (const auto found = parsed.find(key); found != parsed.end())
        add_patterns(*found, patterns);
    return patterns;
}

// regex_match must match the address from end to end, so a pattern found only inside a longer
// address does not count. An empty pattern list covers nothing.
bool covers(const std::vector<MatchPattern>& patterns, std::string_view address) {
    const std::string subject(address);
    return std::any_of(patterns.begin(), patterns.end(), [&](const MatchPattern& pattern) {
        return std::regex_match(subject, std::regex(address_regex(pattern)));
    });
}

// Both members are copies, so later changes to the manifest do not reach this object.
TabAccess::TabAccess(const Manifest& manifest)
    : hosts_(host_patterns(manifest)), permissions_(manifest.permissions) {}

bool TabAccess::may_read(std::string_view address) const {
    return has("tabs") || covers(hosts_, address);
}

// The "tabs" permission does not count here: an extension with it but without a fitting host
// pattern can read a tab's url and title, yet not script the tab.
bool TabAccess::may_script(std::string_view address) const {
    return covers(hosts_, address);
}

bool TabAccess::has(std::string_view permission) const {
    return std::find(permissions_.begin(), permissions_.end(), permission) != permissions_.end();
}

json tab_object(const webview::TabFacts& tab, const TabAccess& access) {
    json object = {
        {"id", tab.id},
        {"index", tab.index},
        {"windowId", kWindowId},
        {"active", tab.active},
        {"highlighted", tab.active},
        {"selected", tab.active},
        {"pinned", false},
        {"audible", false},
        {"discarded", false},
        {"autoDiscardable", true},
        {"incognito", false},
        {"groupId", -1},
        {"status", tab.loading ? "loading" : "complete"},
        {"mutedInfo", {{"muted", false}}},
    };
    // Without the right to read, both keys are absent rather than empty, so the extension can tell
    // a withheld url from an empty one.
    if (access.may_read(tab.url)) {
        object["url"] = tab.url;
        object["title"] = tab.title;
    }
    return object;
}

// All conditions must hold, and the first that fails ends the check. Null values and keys not
// handled below are passed over, and conditions that are no object match every tab.
bool query_matches(const json& conditions, const webview::TabFacts& tab, const TabAccess& access) {
    if (!conditions.is_object())
        return true;
    for (const auto& [key, value] : conditions.items()) {
        if (value.is_null())
            continue;
        if (key == "active" || key == "highlighted" || key == "selected") {
            // The type is tested before the value is read, because get on a different JSON type
            // throws.
            if (!value.is_boolean() || value.get<bool>() != tab.active)
                return false;
        } else if (key == "currentWindow" || key == "lastFocusedWindow") {
            // The one window is both.
            if (!value.is_boolean() || !value.get<bool>())
                return false;
        } else if (key == "windowId") {
            // -2 is chrome.windows.WINDOW_ID_CURRENT.
            if (!value.is_number_integer() ||
                (value.get<int>() != kWindowId && value.get<int>() != -2))
                return false;
        } else if (key == "index") {
            if (!value.is_number_integer() || value.get<long long>() != tab.index)
                return false;
        } else if (key == "status") {
            // Comparing JSON values needs no type test: a value that is not a string is simply
            // unequal.
            if (value != (tab.loading ? "loading" : "complete"))
                return false;
        } else if (key == "pinned" || key == "audible" || key == "muted" || key == "discarded") {
            // tab_object reports these states as false for every tab, so asking for true matches
            // none.
            if (value != false)
                return false;
        } else if (key == "url") {
            // The right to read comes first; otherwise an extension could find out a withheld
            // address by trying patterns and watching which tabs match.
            if (!access.may_read(tab.url) || !url_condition(value, tab.url))
                return false;
        } else if (key == "title") {
            if (!value.is_string() || !access.may_read(tab.url) ||
                !title_matches(value.get<std::string>(), tab.title))
                return false;
        }
    }
    return true;
}

std::optional<TabRequest> parse_tab_request(std::string_view text_in) {
    auto request = json::parse(text_in, nullptr, false);
    // A missing kind yields null, which is unequal to "tab" and so is refused like a wrong one.
    if (!request.is_object() || request.value("kind", json()) != "tab")
        return std::nullopt;
    const auto call = request.find("call");
    if (call == request.end() || !call->is_string())
        return std::nullopt;
    TabRequest out;
    out.call = call->get<std::string>();
    // A request without an argument is still valid; the argument then stays null.
    if (const auto argument = request.find("argument"); argument != request.end())
        out.argument = *argument;
    out.token = request_token(text_in);
    return out;
}

// Parses the text itself and ignores the kind, so it works on requests that parse_tab_request
// refuses. Bad JSON, a missing token and a token that is no string all give the empty string.
std::string request_token(std::string_view text_in) {
    const auto request = json::parse(text_in, nullptr, false);
    if (!request.is_object())
        return {};
    const auto token = request.find("token");
    return token != request.end() && token->is_string() ? token->get<std::string>() : "";
}

std::optional<Injection> parse_scripting(const json& details, bool css) {
    if (!details.is_object())
        return std::nullopt;
    const auto target = details.find("target");
    if (target == details.end() || !target->is_object())
        return std::nullopt;
    const auto tab = target->find("tabId");
    // The unsigned test refuses negative ids and fractions as well as other types.
    if (tab == target->end() || !tab->is_number_unsigned())
        return std::nullopt;
    Injection out;
    out.tab = tab->get<std::uint32_t>();
    out.has_tab = true;
    // remove keeps its default, as the css flag alone does not tell insertCSS from removeCSS.
    out.css = css;
    out.all_frames = target->value("allFrames", false) == true;
    if (const auto frames = target->find("frameIds"); frames != target->end()) {
        if (!frames->is_array())
            return std::nullopt;
        for (const auto& frame : *frames) {
            if (!frame.is_number_integer())
                return std::nullopt;
            out.frame_ids.push_back(frame.get<long long>());
        }
    }
    const auto files = details.find("files");
    if (files != details.end()) {
        // A files key must name at least one file: "files": [] is refused even when css or func is
        // present.
        auto list = string_list(*files);
        if (!list || list->empty())
            return std::nullopt;
        out.files = std::move(*list);
    }
    if (css) {
        const auto sheet = details.find("css");
        if (sheet != details.end()) {
            if (!sheet->is_string())
                return std::nullopt;
            out.code = sheet->get<std::string>();
        }
        // Exactly one of files and css.
        if ((sheet != details.end()) == !out.files.empty())
            return std::nullopt;
        return out;
    }
    const auto world = details.value("world", json("ISOLATED"));
    if (world != "ISOLATED" && world != "MAIN")
        return std::nullopt;
    out.main_world = world == "MAIN";
    const auto func = details.find("func");
    if (func != details.end()) {
        // func and files exclude each other, as css and files do above.
        if (!func->is_string() || !out.files.empty())
            return std::nullopt;
        const auto args = details.find("args");
        // Missing or null args count as an empty list. With func "(a) => a + 1" and args [2], the
        // code becomes "((a) => a + 1).apply(null, [2])".
        json list = args == details.end() || args->is_null() ? json::array() : *args;
        if (!list.is_array())
            return std::nullopt;
        // The function's own source, called with its arguments as JSON values.
        out.code = "(" + func->get<std::string>() + ").apply(null, " + text(list) + ")";
        return out;
    }
    if (out.files.empty())
        return std::nullopt;
    return out;
}

std::optional<Injection> parse_v2_injection(const json& argument, bool css) {
    // [tabId, details] or [details].
    if (!argument.is_array() || argument.empty() || argument.size() > 2)
        return std::nullopt;
    Injection out;
    out.css = css;
    // The details come last in both forms, and back() is valid because an empty list was refused
    // above.
    const json* details = &argument.back();
    // A null tab id is treated like a missing one: has_tab stays false.
    if (argument.size() == 2 && !argument[0].is_null()) {
        if (!argument[0].is_number_unsigned())
            return std::nullopt;
        out.tab = argument[0].get<std::uint32_t>();
        out.has_tab = true;
    }
    if (!details->is_object())
        return std::nullopt;
    out.all_frames = details->value("allFrames", false) == true;
    if (const auto frame = details->find("frameId"); frame != details->end()) {
        if (!frame->is_number_integer())
            return std::nullopt;
        out.frame_ids.push_back(frame->get<long long>());
    }
    const auto code = details->find("code");
    const auto file = details->find("file");
    // Each side is true when its key is missing, so equal sides mean both or neither were given;
    // exactly one is required.
    if ((code == details->end()) == (file == details->end()))
        return std::nullopt;
    if (code != details->end()) {
        if (!code->is_string())
            return std::nullopt;
        out.code = code->get<std::string>();
    } else {
        if (!file->is_string())
            return std::nullopt;
        out.files.push_back(file->get<std::string>());
    }
    return out;
}

std::string no_tab_error(std::uint32_t id) {
    return "No tab with id: " + std::to_string(id) + ".";
}

std::string no_access_error(std::string_view address) {
    return "Cannot access contents of url \"" + std::string(address) +
           "\". Extension manifest must request permission to access this host.";
}

std::string no_frame_error(long long frame, std::uint32_t tab) {
    return "No frame with id " + std::to_string(frame) + " in tab with id " + std::to_string(tab);
}

std::string with_sender_tab(std::string_view envelope, const webview::TabFacts& tab) {
    auto parsed = json::parse(envelope, nullptr, false);
    // An envelope without a sender object is returned unchanged. The contains test must precede
    // operator[], which would add the missing key.
    if (!parsed.is_object() || !parsed.contains("sender") || !parsed["sender"].is_object())
        return std::string(envelope);
    auto& sender = parsed["sender"];
    // operator[] creates a missing tab as null, which is then replaced by an object. An existing
    // tab object keeps its other fields.
    auto& object = sender["tab"];
    if (!object.is_object())
        object = json::object();
    object["id"] = tab.id;
    object["index"] = tab.index;
    object["windowId"] = kWindowId;
    object["active"] = tab.active;
    object["status"] = tab.loading ? "loading" : "complete";
    return text(parsed);
}

}  // namespace veska::extensions
