// scripting.registerContentScripts and its kin: scripts a background adds to the tab views'
// shared manager, in its extension's world, kept in the Web profile when they persist.
#include <optional>
#include <string>
#include <vector>

#include "backends/webkitgtk/extensions/extension_tabs.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/unpacked/extension_files.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using nlohmann::json;

namespace {

std::string dump(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

// Works in three passes: parse the list, read every file, then add. A failure in the first two
// replies with an error and leaves the manager and entry.registered untouched. add() also comes
// through here with the list kept from an earlier run.
void ExtensionTabs::register_scripts(Entry& entry, const json& list, Reply reply) {
    // The ids registered so far go to the parser together with the new list.
    std::vector<std::string> taken;
    for (const auto& added : entry.registered)
        taken.push_back(added.id);
    auto parsed = extensions::parse_registered_scripts(list, taken);
    if (!parsed.error.empty() || !manager_) {
        reply(answer_error(parsed.error.empty() ? "Content scripts are not available."
                                                : parsed.error));
        return;
    }
    // Every file must be there before any script is added.
    auto folder = extensions::ExtensionFolder::open(entry.client.folder);
    // Holds one script's file contents. texts runs parallel to parsed.scripts, so texts[i] belongs
    // to parsed.scripts[i] in the adding loop.
    struct Texts {
        std::vector<std::string> js, css;
    };
    std::vector<Texts> texts;
    for (const auto& script : parsed.scripts) {
        Texts one;
        for (const auto* files : {&script.js, &script.css}) {
            for (const auto& path : *files) {
                // A folder that did not open gives no text for any path, so it ends in the same
                // error as a missing file.
                auto text = folder ? folder->read(path, extensions::kContentLimit) : std::nullopt;
                if (!text) {
                    reply(answer_error("Could not load file: '" + path + "'."));
                    return;
                }
                (files == &script.js ? one.js : one.css).push_back(std::move(*text));
            }
        }
        texts.push_back(std::move(one));
    }
    const auto& world = entry.client.world;
    for (std::size_t i = 0; i < parsed.scripts.size(); ++i) {
        const auto& script = parsed.scripts[i];
        Added added{script.id, script.description, {}, {}};
        const auto frames = script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                              : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        // Only DocumentStart maps to the early injection time; every other run_at value ends up at
        // document end.
        const auto time = script.run_at == extensions::ContentScript::RunAt::DocumentStart
                              ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        // allow and block below hold bare pointers into these strings, so both lists must stay
        // alive until the last script or sheet of this round is created.
        const auto allow_texts = script.target.allow_list();
        const auto block_texts = script.target.block_list();
        std::vector<const gchar*> allow, block;
        for (const auto& text : allow_texts)
            allow.push_back(text.c_str());
        for (const auto& text : block_texts)
            block.push_back(text.c_str());
        allow.push_back(nullptr);
        block.push_back(nullptr);
        // WebKit reads these arrays up to the null entry. A size of 1 means only that terminator
        // is there, and null is passed instead, which means no restriction. Two patterns give size
        // 3 and are passed on.
        const auto* allow_list = allow.size() > 1 ? allow.data() : nullptr;
        const auto* block_list = block.size() > 1 ? block.data() : nullptr;
        const auto guard = script.target.guard();
        // The guard is not added here, so each caller must put it in front of its code. The
        // manager takes its own reference; the one from creation stays in added.scripts until
        // unregister() drops it.
        const auto add_script = [&](const std::string& code, WebKitUserScriptInjectionTime when) {
            auto* user_script = webkit_user_script_new_for_world(
                code.c_str(), frames, when, world.c_str(), allow_list, block_list);
            webkit_user_content_manager_add_script(manager_.get(), user_script);
            added.scripts.push_back(user_script);
        };
        // The interfaces go in first and at document start, so that they exist before the
        // extension's own scripts run in this world.
        add_script(guard + entry.client.api_script, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
        for (const auto& css : texts[i].css) {
            // A style sheet can carry the allow and block lists but not the guard's check. With a
            // guard the sheet therefore becomes a script that appends a style element, waiting for
            // DOMContentLoaded if the document has no root element yet.
            if (guard.empty()) {
                auto* sheet = webkit_user_style_sheet_new(
                    css.c_str(), frames, WEBKIT_USER_STYLE_LEVEL_AUTHOR, allow_list, block_list);
                webkit_user_content_manager_add_style_sheet(manager_.get(), sheet);
                added.sheets.push_back(sheet);
            } else {
                // The sheet as a JSON string, never spliced in as code.
                add_script(
                    guard +
                        "(function (css) { const add = () => { const s = "
                        "document.createElement('style');"
                        " s.textContent = css; (document.head || "
                        "document.documentElement).appendChild(s); };"
                        " if (document.documentElement) add(); else document.addEventListener("
                        "'DOMContentLoaded', add, { once: true }); })(" +
                        dump(json(css)) + ");\n",
                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
            }
        }
        for (const auto& js : texts[i].js)
            add_script(guard + js, time);
        added.persist = script.persist;
        entry.registered.push_back(std::move(added));
    }
    // Runs once after the loop, because it writes the whole list and not just the additions.
    keep_scripts(entry);
    reply(answer_value("null"));
}

// Rewrites the file from the persisting entries: of three scripts with two that persist, two
// descriptions are written. These descriptions are what add() later hands back to
// register_scripts(). A failed write is ignored, and the registration still holds for this run.
void ExtensionTabs::keep_scripts(const Entry& entry) {
    if (web_data_folder_.empty())
        return;
    std::vector<json> kept;
    for (const auto& added : entry.registered) {
        if (added.persist)
            kept.push_back(added.description);
    }
    ignore(extensions::save_registered_scripts(
        extensions::registered_scripts_path(web_data_folder_, entry.client.id), kept));
}

// Needs only the id, not an entry. remove() does not touch the file, because add() calls remove()
// first and then loads the kept scripts from it.
void ExtensionTabs::forget_scripts(const std::string& id) {
    if (!web_data_folder_.empty())
        ignore(extensions::save_registered_scripts(
            extensions::registered_scripts_path(web_data_folder_, id), {}));
}

// Takes the scripts and sheets out of the manager and drops the references held since their
// creation. The Added itself stays in the list, and the caller has to erase it.
void ExtensionTabs::unregister(Added& added) {
    for (auto* script : added.scripts) {
        if (manager_)
            webkit_user_content_manager_remove_script(manager_.get(), script);
        webkit_user_script_unref(script);
    }
    for (auto* sheet : added.sheets) {
        if (manager_)
            webkit_user_content_manager_remove_style_sheet(manager_.get(), sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    added.scripts.clear();
    added.sheets.clear();
    // The empty id marks the element as dead; handle() erases the elements marked this way after
    // its loop.
    added.id.clear();
}

}  // namespace veska::webkitgtk
