/*
 * Carries out the tab, scripting and navigation calls of extensions against the host's tabs, and
 * passes the tabs' events on to the extensions' backgrounds. Each extension has an entry under its
 * id with its client data, its access rules and its registered scripts. handle() picks the work by
 * the call's name and either asks the host directly or runs code in a tab with call_in_tab(),
 * whose callback then sends the reply. The host is held weakly and locked for each use. A
 * tabs.create reply waits in creating_ for tab_created(), and tokens_ remembers which tab a
 * document's token was found in.
 */
#include "backends/webkitgtk/extensions/extension_tabs.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "backends/webkitgtk/extensions/extension_bridge.hpp"
#include "backends/webkitgtk/extensions/tab_call.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "backends/webkitgtk/view/web_view.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/unpacked/background_page.hpp"
#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_resources.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using nlohmann::json;

namespace {

// Documents whose tab is kept, at most.
constexpr std::size_t kMostTokens = 512;

// ASCII-only output that does not throw on broken UTF-8. The text goes to the bridge and, as an
// argument, into scripts in the tabs.
std::string dump(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// The extension's interfaces first (once per document), then each script in order; the value of
// the last is the result, awaited, as JSON.
constexpr const char* kScriptBody =
    "if (api) (0, eval)(api);\n"
    "let value;\n"
    "for (const code of JSON.parse(codes)) value = (0, eval)(code);\n"
    "value = await value;\n"
    "return JSON.stringify(value === undefined ? null : value);\n";

// Style sheets as style elements of the extension's world's own list, so that removeCSS finds
// the ones it added.
constexpr const char* kStyleBody =
    "if (!window.__veskaSheets) Object.defineProperty(window, '__veskaSheets', { value: [] });\n"
    "const sheets = window.__veskaSheets;\n"
    "for (const css of JSON.parse(codes)) {\n"
    "  if (remove === 'true') {\n"
    "    const at = sheets.findIndex((sheet) => sheet.textContent === css);\n"
    "    if (at >= 0) sheets.splice(at, 1)[0].remove();\n"
    "  } else {\n"
    "    const sheet = document.createElement('style');\n"
    "    sheet.textContent = css;\n"
    "    (document.head || document.documentElement).appendChild(sheet);\n"
    "    sheets.push(sheet);\n"
    "  }\n"
    "}\n"
    "return 'null';\n";

}  // namespace

// The content manager is shared and holds references of its own, so dropping the entries alone
// would leave their scripts active in the tabs.
ExtensionTabs::~ExtensionTabs() {
    for (auto& [id, entry] : entries_) {
        for (auto& added : entry.registered)
            unregister(added);
    }
}

// Adding an id that is already there replaces it: remove() first takes out the old scripts and
// answers that extension's waiting tabs.create calls with an error. client.manifest must not be
// null, as it is dereferenced here.
void ExtensionTabs::add(Client client) {
    // Copied because client is moved into the entry below, while the id is still needed for the
    // key and the file path.
    auto id = client.id;
    extensions::TabAccess access(*client.manifest);
    remove(id);
    auto& entry =
        entries_.emplace(id, Entry{std::move(client), std::move(access), {}}).first->second;
    if (web_data_folder_.empty())
        return;
    const auto kept = extensions::load_registered_scripts(
        extensions::registered_scripts_path(web_data_folder_, id));
    // Nobody waits for this result, so the reply does nothing. Registration is all or nothing: if
    // one kept script's file is gone, none of the kept scripts come back in this run, and the
    // stored list stays as it was.
    if (!kept.empty())
        register_scripts(entry, kept, [](std::string) {});
}

// An unknown id skips the first part, but the waiting creations are still searched. The stored
// script list is left alone; forget_scripts() empties it.
void ExtensionTabs::remove(const std::string& id) {
    if (const auto found = entries_.find(id); found != entries_.end()) {
        for (auto& added : found->second.registered)
            unregister(added);
        entries_.erase(found);
    }
    // Tabs it asked for and did not get yet: answered now, while its scripts can still hear.
    for (auto creation = creating_.begin(); creation != creating_.end();) {
        if (creation->id != id) {
            ++creation;
            continue;
        }
        // The reply must be moved out before the erase, which destroys the element holding it.
        auto reply = std::move(creation->reply);
        creation = creating_.erase(creation);
        reply(answer_error("The extension was removed."));
    }
}

// Returns a copy of what the host says now, or nothing if the host or the tab is gone. The copy
// does not follow later changes, so code that alters a tab has to ask again.
std::optional<webview::TabFacts> ExtensionTabs::facts(std::uint32_t id) {
    auto host = host_.lock();
    if (!host)
        return std::nullopt;
    for (auto& tab : host->tabs()) {
        if (tab.id == id)
            return tab;
    }
    return std::nullopt;
}

std::optional<webview::TabFacts> ExtensionTabs::active() {
    auto host = host_.lock();
    if (!host)
        return std::nullopt;
    for (auto& tab : host->tabs()) {
        if (tab.active)
            return tab;
    }
    return std::nullopt;
}

// The reverse of engine_view(), found by comparing pointers tab by tab. A view that belongs to no
// tab gives nothing.
std::optional<std::uint32_t> ExtensionTabs::tab_of_view(WebKitWebView* view) {
    auto host = host_.lock();
    if (!host || !view)
        return std::nullopt;
    for (const auto& tab : host->tabs()) {
        if (engine_view(tab.id) == view)
            return tab.id;
    }
    return std::nullopt;
}

// Null has several causes: no host, no view for the id, or a view that is not a GtkWebView.
// Callers treat them alike, as a tab that cannot be reached.
WebKitWebView* ExtensionTabs::engine_view(std::uint32_t id) {
    auto host = host_.lock();
    auto* view = host ? dynamic_cast<GtkWebView*>(host->view(id)) : nullptr;
    return view ? view->engine_view() : nullptr;
}

// An event travels as its name and the list of its listener arguments, for instance {"name":
// "tabs.onActivated", "args": [{"tabId": 3, "windowId": ...}]}. An extension without a bridge is
// passed over.
void ExtensionTabs::tell(const Entry& entry, const std::string& name, const json& args) {
    if (entry.client.bridge)
        entry.client.bridge->tell_background(dump(json{{"name", name}, {"args", args}}));
}

// The argument is expected to be the array of the call's positional arguments, but its shape is
// checked in each branch because it comes from the extension. Every branch must end by replying,
// or by handing the reply on to something that will, and then return; a name that matches no
// branch reaches the error at the end.
void ExtensionTabs::handle(const std::string& id, extensions::TabRequest request, Reply reply) {
    const auto found = entries_.find(id);
    auto host = host_.lock();
    if (found == entries_.end()) {
        reply(answer_error("Tabs are not available."));
        return;
    }
    if (!host) {
        // The host joins with its first view; until then no tab has a view, so there is none
        // to find (extensions ask at their start, before any page is open).
        reply(request.call == "tabs.query" ? answer_value("[]")
                                           : answer_error("Tabs are not available."));
        return;
    }
    const auto& entry = found->second;
    const auto& call = request.call;
    auto& argument = request.argument;
    // nlohmann::json stores only non-negative whole numbers as unsigned when it parses, so -1, 1.5
    // and "3" all give nothing here, just like a missing argument.
    const auto number_at = [&argument](std::size_t at) -> std::optional<std::uint32_t> {
        if (!argument.is_array() || argument.size() <= at || !argument[at].is_number_unsigned())
            return std::nullopt;
        return argument[at].get<std::uint32_t>();
    };
    // The tab named at `at`, or the active one where none is named.
    const auto tab_at = [&](std::size_t at) -> std::optional<webview::TabFacts> {
        // Only an absent or null id falls back to the active tab. A malformed id gives nothing, so
        // a call with a bad id does not act on whatever tab is in front: [null, {...}] means the
        // active tab, ["x", {...}] means none.
        if (argument.is_array() && argument.size() > at && !argument[at].is_null()) {
            const auto number = number_at(at);
            return number ? facts(*number) : std::nullopt;
        }
        return active();
    };
    // Separates a well-formed id without a tab from something that is no id at all. The second
    // text is also what a caller gets when it named no tab and none is active.
    const auto missing = [&](std::size_t at) {
        const auto number = number_at(at);
        return answer_error(number ? extensions::no_tab_error(*number) : "Invalid tab id.");
    };

    if (call == "tabs.query") {
        json list = json::array();
        // Without conditions this stays null and is passed on like that. The extension's access
        // goes into both the match and the tab object.
        const auto conditions = argument.is_array() && !argument.empty() ? argument[0] : json();
        for (const auto& tab : host->tabs()) {
            if (extensions::query_matches(conditions, tab, entry.access))
                list.push_back(extensions::tab_object(tab, entry.access));
        }
        reply(answer_value(dump(list)));
        return;
    }
    if (call == "tabs.get") {
        const auto tab = number_at(0) ? facts(*number_at(0)) : std::nullopt;
        reply(tab ? answer_value(dump(extensions::tab_object(*tab, entry.access))) : missing(0));
        return;
    }
    if (call == "tabs.create") {
        const auto properties = argument.is_array() && !argument.empty() ? argument[0] : json();
        const auto url = properties.is_object() ? properties.value("url", json()) : json();
        // The new tab comes to the front unless active is given as false.
        const bool active = !properties.is_object() || properties.value("active", true) != false;
        if (!url.is_string() || !host->create(url.get<std::string>(), active)) {
            reply(answer_error("Veska opens only http and https addresses in tabs."));
            return;
        }
        // No reply yet, because the new tab's facts are not known here. tab_created() answers the
        // oldest waiting creation, and remove() answers those of an extension that goes away.
        creating_.push_back({id, std::move(reply)});
        return;
    }
    if (call == "tabs.update") {
        auto tab = tab_at(0);
        const auto properties = argument.is_array() && argument.size() > 1 ? argument[1] : json();
        if (!tab) {
            reply(missing(0));
            return;
        }
        if (properties.is_object()) {
            // Navigation comes before activation, so a refused address ends the call without
            // bringing the tab to the front.
            if (const auto url = properties.find("url"); url != properties.end()) {
                if (!url->is_string() || !host->navigate(tab->id, url->get<std::string>())) {
                    reply(answer_error("Veska opens only http and https addresses in tabs."));
                    return;
                }
            }
            // Only a literal true counts. false or a missing value leaves the active tab as it is.
            if (properties.value("active", json()) == true)
                ignore(host->activate(tab->id));
        }
        // Read again so that the answer shows the tab after the changes. If it has gone in the
        // meantime, the answer is null.
        tab = facts(tab->id);
        reply(tab ? answer_value(dump(extensions::tab_object(*tab, entry.access)))
                  : answer_value("null"));
        return;
    }
    if (call == "tabs.remove") {
        // A single id must already arrive as a one-element array. An empty array passes the check,
        // closes nothing and answers null.
        const auto ids = argument.is_array() && !argument.empty() ? argument[0] : json();
        if (!ids.is_array()) {
            reply(answer_error("Invalid tab id."));
            return;
        }
        // All of them must be there, as in Chromium, before any closes.
        for (const auto& one : ids) {
            // An element that is not an id is reported as tab 0, since the error text needs a
            // number.
            if (!one.is_number_unsigned() || !facts(one.get<std::uint32_t>())) {
                reply(answer_error(extensions::no_tab_error(
                    one.is_number_unsigned() ? one.get<std::uint32_t>() : 0)));
                return;
            }
        }
        for (const auto& one : ids)
            ignore(host->remove(one.get<std::uint32_t>()));
        reply(answer_value("null"));
        return;
    }
    if (call == "tabs.reload") {
        const auto tab = tab_at(0);
        if (!tab) {
            reply(missing(0));
            return;
        }
        ignore(host->reload(tab->id));
        reply(answer_value("null"));
        return;
    }
    if (call == "tabs.sendMessage") {
        send_message(entry, argument, std::move(reply));
        return;
    }
    if (call == "tabs.connect") {
        connect(entry, argument, std::move(reply));
        return;
    }
    // The two Manifest V2 calls share a parser and differ from the scripting calls below in the
    // shape of their arguments and of their result.
    const bool v2_script = call == "tabs.executeScript", v2_css = call == "tabs.insertCSS";
    if (v2_script || v2_css) {
        auto injection = extensions::parse_v2_injection(argument, v2_css);
        if (!injection) {
            reply(answer_error("Invalid details."));
            return;
        }
        // Without a tab id these calls mean the active tab. Its id is filled in here because
        // inject() looks the tab up by id alone.
        if (!injection->has_tab) {
            const auto tab = active();
            if (!tab) {
                reply(answer_error("No active tab."));
                return;
            }
            injection->tab = tab->id;
        }
        inject(entry, *injection, true, std::move(reply));
        return;
    }
    if (call == "scripting.executeScript" || call == "scripting.insertCSS" ||
        call == "scripting.removeCSS") {
        const bool css = call != "scripting.executeScript";
        auto injection = extensions::parse_scripting(
            argument.is_array() && !argument.empty() ? argument[0] : json(), css);
        if (!injection) {
            reply(answer_error("Invalid details."));
            return;
        }
        // insertCSS and removeCSS take the same details, so only the call's name tells them apart.
        // The flag becomes the remove argument of kStyleBody.
        injection->remove = call == "scripting.removeCSS";
        inject(entry, *injection, false, std::move(reply));
        return;
    }
    if (call == "webNavigation.getFrame" || call == "webNavigation.getAllFrames") {
        // The top frame is the one Veska knows of.
        const auto details = argument.is_array() && !argument.empty() ? argument[0] : json();
        const auto tab_id = details.is_object() ? details.value("tabId", json()) : json();
        const auto tab =
            tab_id.is_number_unsigned() ? facts(tab_id.get<std::uint32_t>()) : std::nullopt;
        // The two calls differ for an unknown tab: getFrame answers null, getAllFrames gives an
        // error.
        if (!tab) {
            reply(call == "webNavigation.getFrame"
                      ? answer_value("null")
                      : answer_error(tab_id.is_number_unsigned()
                                         ? extensions::no_tab_error(tab_id.get<std::uint32_t>())
                                         : std::string("Invalid tab id.")));
            return;
        }
        const json frame = {{"frameId", 0},
                            {"parentFrameId", -1},
                            {"url", tab->url},
                            {"errorOccurred", false},
                            {"frameType", "outermost_frame"}};
        if (call == "webNavigation.getAllFrames") {
            reply(answer_value(dump(json::array({frame}))));
        } else {
            // A missing frameId means the top frame. Asking for any other frame, say 5, gives null
            // and not an error.
            const auto wanted = details.value("frameId", json(0));
            reply(answer_value(wanted == 0 ? dump(frame) : "null"));
        }
        return;
    }
    if (call == "scripting.registerContentScripts") {
        register_scripts(found->second,
                         argument.is_array() && !argument.empty() ? argument[0] : json(),
                         std::move(reply));
        return;
    }
    // Stays null when no ids are given, and then named() accepts every script:
    // unregisterContentScripts without a filter removes all of them. An empty ids array is a
    // filter that matches none.
    const auto filter = argument.is_array() && !argument.empty() && argument[0].is_object()
                            ? argument[0].value("ids", json())
                            : json();
    const auto named = [&filter](const Added& added) {
        return !filter.is_array() ||
               std::find(filter.begin(), filter.end(), json(added.id)) != filter.end();
    };
    auto& registered = found->second.registered;
    if (call == "scripting.getRegisteredContentScripts") {
        json list = json::array();
        for (const auto& added : registered) {
            if (named(added))
                list.push_back(added.description);
        }
        reply(answer_value(dump(list)));
        return;
    }
    if (call == "scripting.unregisterContentScripts") {
        // All ids are checked before anything is removed, so one unknown id leaves every
        // registration in place.
        if (filter.is_array()) {
            for (const auto& one : filter) {
                const bool known =
                    std::any_of(registered.begin(), registered.end(),
                                [&one](const Added& added) { return json(added.id) == one; });
                if (!known) {
                    reply(answer_error("Nonexistent script ID '" +
                                       (one.is_string() ? one.get<std::string>() : dump(one)) +
                                       "'"));
                    return;
                }
            }
        }
        // unregister() only empties the elements, so the list keeps its size during the loop.
        // erase_if then drops those whose id was cleared, and keep_scripts() writes what remains.
        for (auto& added : registered) {
            if (named(added))
                unregister(added);
        }
        std::erase_if(registered, [](const Added& added) { return added.id.empty(); });
        keep_scripts(found->second);
        reply(answer_value("null"));
        return;
    }
    reply(answer_error(call + " is not supported in Veska."));
}

// Checks run from the tab to the permission, the frames and the files, and code reaches the tab
// only when all have passed. The reply is moved into the callback at the end, so every earlier
// exit has to send its own.
void ExtensionTabs::inject(const Entry& entry, const extensions::Injection& injection, bool v2,
                           Reply reply) {
    const auto tab = facts(injection.tab);
    auto* view = tab ? engine_view(tab->id) : nullptr;
    if (!tab || !view) {
        reply(answer_error(extensions::no_tab_error(injection.tab)));
        return;
    }
    // Chromium's rule: nothing runs where the extension has no host permission.
    if (!entry.access.may_script(tab->url)) {
        reply(answer_error(extensions::no_access_error(tab->url)));
        return;
    }
    // Scripts reach the top frame only: a named subframe is refused, never skipped silently;
    // allFrames runs in the top frame, and the results name the frames that ran.
    for (const auto frame : injection.frame_ids) {
        if (frame != 0) {
            reply(answer_error(extensions::no_frame_error(frame, tab->id)));
            return;
        }
    }
    // Inline code and files take the same path from here: an array of source texts that the script
    // body unpacks with JSON.parse and handles in order. Files are read anew on each call, and one
    // unreadable file stops the injection before any of them runs.
    json codes = json::array();
    if (!injection.files.empty()) {
        auto folder = extensions::ExtensionFolder::open(entry.client.folder);
        for (auto path : injection.files) {
            // A leading slash means the extension's root, so "/js/a.js" is read as "js/a.js". The
            // loop variable is a copy because of this edit.
            if (path.starts_with('/'))
                path.erase(0, 1);
            auto text = folder ? folder->read(path, extensions::kContentLimit) : std::nullopt;
            if (!text) {
                reply(answer_error("Could not load file: '" + path + "'."));
                return;
            }
            codes.push_back(std::move(*text));
        }
    } else {
        codes.push_back(injection.code);
    }
    const bool css = injection.css;
    // The page's own world gets the script alone, never the extension's interfaces.
    call_in_tab(
        view, injection.main_world ? nullptr : entry.client.world.c_str(),
        css ? kStyleBody : kScriptBody,
        {{"api", injection.main_world ? std::string() : entry.client.api_script},
         {"codes", dump(codes)},
         {"remove", injection.remove ? "true" : "false"}},
        [reply = std::move(reply), css, v2](std::optional<std::string> value, std::string error) {
            // No value means that the run failed. The fixed text stands in when no reason came
            // with it.
            if (!value) {
                reply(answer_error(error.empty() ? "The script could not run." : error));
                return;
            }
            if (css) {
                reply(answer_value("null"));
                return;
            }
            // Parsed without exceptions: text that is not JSON is discarded and becomes null. A
            // script that ends in 5 arrives as "5" and is answered as [5] for V2 and as
            // [{"frameId": 0, "result": 5}] for V3.
            auto result = json::parse(*value, nullptr, false);
            if (result.is_discarded())
                result = nullptr;
            // V2 gives the values by frame, V3 the frames' results.
            const json list =
                v2 ? json::array({result}) : json::array({{{"frameId", 0}, {"result", result}}});
            reply(answer_value(dump(list)));
        });
}

// Describes the background as the sender of messages and ports going into a tab. It has no tab
// member, since the background is not in a tab. Without a manifest the background path is empty.
json ExtensionTabs::sender_of_background(const Entry& entry) {
    const auto& id = entry.client.id;
    const auto background = entry.client.manifest
                                ? extensions::background_path(entry.client.manifest->background)
                                : std::string();
    json sender = json::object();
    sender["id"] = id;
    sender["url"] = extensions::extension_url(id, background);
    sender["origin"] = "chrome-extension://" + id;
    return sender;
}

// Expects [tabId, info]. The port is opened on the extension's side first, since its number has to
// go along to the tab, and it is closed again if no content script there accepts it.
void ExtensionTabs::connect(const Entry& entry, const json& argument, Reply reply) {
    const auto number = argument.is_array() && !argument.empty() && argument[0].is_number_unsigned()
                            ? std::optional(argument[0].get<std::uint32_t>())
                            : std::nullopt;
    auto* view = number ? engine_view(*number) : nullptr;
    auto* bridge = entry.client.bridge;
    // The port lives in the bridge, so unlike send_message() this also needs one. Checking before
    // open_port() means that a refused call leaves no port behind.
    if (!view || !bridge) {
        reply(answer_error(number ? extensions::no_tab_error(*number)
                                  : std::string(extensions::kNoReceiver)));
        return;
    }
    const auto info = argument.size() > 1 && argument[1].is_object() ? argument[1] : json::object();
    // Taken as JSON and checked below, because the extension may pass a name of any type; one that
    // is not a string becomes "".
    const auto name = info.value("name", json(""));
    const auto port = bridge->open_port();
    const json text = {{"port", port},
                       {"name", name.is_string() ? name : json("")},
                       {"sender", sender_of_background(entry)}};
    // __veskaTabConnect is looked for in the extension's own world, and typeof keeps a tab without
    // it from throwing. The callback holds a weak pointer and the id, not the entry, because the
    // extension or this object may be gone when the answer comes.
    call_in_tab(
        view, entry.client.world.c_str(),
        "return typeof __veskaTabConnect === 'function' ? __veskaTabConnect(text) : 'none';",
        {{"text", dump(text)}},
        [self = weak_from_this(), id = entry.client.id, port, reply = std::move(reply)](
            std::optional<std::string> answer, std::string) {
            // An empty optional never equals the text, so a failed run is treated the same as
            // 'none'.
            if (answer == "connected") {
                reply(answer_value(std::to_string(port)));
                return;
            }
            // Nobody listens there: the port ends, if its extension is still there.
            if (auto tabs = self.lock()) {
                const auto found = tabs->entries_.find(id);
                if (found != tabs->entries_.end() && found->second.client.bridge)
                    found->second.client.bridge->end_port(port);
            }
            reply(answer_error(extensions::kNoReceiver));
        });
}

// Expects [tabId, message, options]. The message is delivered by a function that the extension's
// interfaces define in its world, so a tab where they were never injected counts as having no
// receiver.
void ExtensionTabs::send_message(const Entry& entry, const json& argument, Reply reply) {
    const auto number = argument.is_array() && !argument.empty() && argument[0].is_number_unsigned()
                            ? std::optional(argument[0].get<std::uint32_t>())
                            : std::nullopt;
    auto* view = number ? engine_view(*number) : nullptr;
    if (!view) {
        reply(answer_error(number ? extensions::no_tab_error(*number)
                                  : std::string(extensions::kNoReceiver)));
        return;
    }
    // A subframe's scripts cannot be reached alone.
    const auto options = argument.size() > 2 && argument[2].is_object() ? argument[2] : json();
    // frameId 0 or none at all means the top frame and goes on. Any other value is answered as if
    // nobody were listening.
    if (options.is_object() && options.contains("frameId") && options["frameId"] != 0) {
        reply(answer_error(extensions::kNoReceiver));
        return;
    }
    json envelope = json::object();
    // A call without a message sends null.
    envelope["message"] = argument.size() > 1 ? argument[1] : json();
    envelope["sender"] = sender_of_background(entry);
    // What __veskaDeliver returns is passed on unchanged as the reply, so it must already have the
    // form that answer_value() and answer_error() produce.
    call_in_tab(view, entry.client.world.c_str(),
                "return typeof __veskaDeliver === 'function' ? __veskaDeliver(text) : null;",
                {{"text", dump(envelope)}},
                [reply = std::move(reply)](std::optional<std::string> answer, std::string) {
                    // No content script of the extension in the tab's document.
                    reply(answer ? *answer : answer_error(extensions::kNoReceiver));
                });
}

// Tells which tab holds the document with this token. done is called at once for a known token or
// when there is nothing to ask, otherwise after all the tabs have answered, so callers must cope
// with both.
void ExtensionTabs::find_tab(const std::string& id, const std::string& token,
                             std::function<void(std::optional<webview::TabFacts>)> done) {
    const auto entry = entries_.find(id);
    auto host = host_.lock();
    if (token.empty() || entry == entries_.end() || !host) {
        done(std::nullopt);
        return;
    }
    // Only the tab's id is remembered. Its facts are read afresh and may be nothing if the tab has
    // gone.
    if (const auto known = tokens_.find(token); known != tokens_.end()) {
        done(facts(known->second));
        return;
    }
    // Each tab's top document is asked for its token in the extension's world.
    struct Search {
        // Weak, so that a search still under way does not keep this object alive.
        std::weak_ptr<ExtensionTabs> tabs;
        std::string token;
        std::size_t waiting = 0;
        std::optional<std::uint32_t> found;
        std::function<void(std::optional<webview::TabFacts>)> done;
    };
    // Shared by the callbacks of all the tabs; it goes away with the last of them.
    auto search = std::make_shared<Search>();
    search->tabs = weak_from_this();
    search->token = token;
    search->done = std::move(done);
    // Gathered first because the count must be final before any tab is asked. Tabs without an
    // engine view would never answer and are left out.
    std::vector<std::pair<WebKitWebView*, std::uint32_t>> views;
    for (const auto& tab : host->tabs()) {
        if (auto* view = engine_view(tab.id))
            views.emplace_back(view, tab.id);
    }
    search->waiting = views.size();
    if (views.empty()) {
        search->done(std::nullopt);
        return;
    }
    for (const auto& [view, tab] : views) {
        call_in_tab(view, entry->second.client.world.c_str(),
                    "return typeof __veskaToken === 'string' ? __veskaToken : '';", {},
                    [search, tab = tab](std::optional<std::string> value, std::string) {
                        // A match is only noted here. The last answer ends the search, whichever
                        // tab it comes from: with three tabs waiting goes 2, 1, 0, and done runs
                        // at 0 even if the first one matched.
                        if (value && *value == search->token)
                            search->found = tab;
                        if (--search->waiting != 0)
                            return;
                        auto tabs = search->tabs.lock();
                        if (!tabs || !search->found) {
                            search->done(std::nullopt);
                            return;
                        }
                        // A full table is emptied as a whole. This loses nothing but time, as a
                        // forgotten token is searched for again.
                        if (tabs->tokens_.size() >= kMostTokens)
                            tabs->tokens_.clear();
                        tabs->tokens_[search->token] = *search->found;
                        search->done(tabs->facts(*search->found));
                    });
    }
}

// Each extension is told with a tab object made for its own access, so two extensions can see
// different details of the same tab.
void ExtensionTabs::tab_created(const webview::TabFacts& tab) {
    watch_navigation(tab.id);
    for (const auto& [id, entry] : entries_)
        tell(entry, "tabs.onCreated", json::array({extensions::tab_object(tab, entry.access)}));
    if (creating_.empty())
        return;
    // Creations are answered in the order they were asked for. The request leaves the queue before
    // its reply runs.
    auto creation = std::move(creating_.front());
    creating_.pop_front();
    const auto entry = entries_.find(creation.id);
    if (entry != entries_.end())
        creation.reply(answer_value(dump(extensions::tab_object(tab, entry->second.access))));
}

// onUpdated gets three arguments: the tab's id, what changed, and the tab as this extension may
// see it.
void ExtensionTabs::tab_updated(const webview::TabFacts& tab, webview::TabChange change) {
    for (const auto& [id, entry] : entries_) {
        json info = json::object();
        // Decided per extension. The loading state goes to all of them, the address and title only
        // to those that may read the page. A new title on a page an extension may not read leaves
        // info empty, and that extension gets no event.
        const bool readable = entry.access.may_read(tab.url);
        switch (change) {
            case webview::TabChange::Loading:
                info["status"] = "loading";
                break;
            case webview::TabChange::Complete:
                info["status"] = "complete";
                break;
            case webview::TabChange::Url:
                if (readable)
                    info["url"] = tab.url;
                break;
            case webview::TabChange::Title:
                if (readable)
                    info["title"] = tab.title;
                break;
        }
        // What an extension may not read is not told, and no event is left without news.
        if (!info.empty())
            tell(entry, "tabs.onUpdated",
                 json::array({tab.id, info, extensions::tab_object(tab, entry.access)}));
    }
}

void ExtensionTabs::tab_activated(std::uint32_t id, std::uint32_t previous) {
    json info = {{"tabId", id}, {"windowId", extensions::kWindowId}};
    // 0 stands for no previous tab. A previous tab that has already closed is left out too, so
    // that listeners do not get an id they cannot look up.
    if (previous != 0 && facts(previous))
        info["previousTabId"] = previous;
    for (const auto& [name, entry] : entries_)
        tell(entry, "tabs.onActivated", json::array({info}));
}

void ExtensionTabs::tab_removed(std::uint32_t id) {
    // Without this a token could still lead to the closed tab's id. Several tokens may point to
    // one tab, one for each document it has shown, so the whole table is searched by value.
    std::erase_if(tokens_, [id](const auto& known) { return known.second == id; });
    const json info = {{"windowId", extensions::kWindowId}, {"isWindowClosing", false}};
    for (const auto& [name, entry] : entries_)
        tell(entry, "tabs.onRemoved", json::array({id, info}));
}

}  // namespace veska::webkitgtk
