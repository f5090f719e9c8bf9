/*
 * Keeps an extension's menu items in one list, in creation order, and serves three kinds of call
 * on it: apply edits the list from JSON, shown filters it for one opened menu, and click changes
 * checked states and builds the event for the chosen item. Ids and parents are held as dumped
 * JSON, so the string "1" and the number 1 are different items, and each lookup needs that form.
 * Create and update let read_properties fill an item outside the list, which goes in only after
 * the checks pass, so a refused call leaves the list as it was.
 */
#include "extensions/runtime/menu_items.hpp"

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// Chromium's limit of items per extension.
constexpr std::size_t kMostItems = 1000;

// Bytes that are not valid UTF-8 become the replacement character; the default handler would throw
// on them.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Accepts more names than menu_applies matches: an item whose only context is "tab" is created
// without an error, but shown leaves it out.
bool known_context(const std::string& name) {
    for (std::string_view known :
         {"all", "page", "frame", "selection", "link", "editable", "image", "video", "audio",
          "browser_action", "action", "page_action", "launcher", "tab", "tools_menu", "bookmark"}) {
        if (name == known)
            return true;
    }
    return false;
}

// Reads the properties into item; an error text when one is not what the interface takes.
std::string read_properties(const json& properties, MenuItem& item) {
    // Also catches an argument that was not JSON at all, since apply parses without exceptions and
    // passes the discarded value on.
    if (!properties.is_object())
        return "Invalid properties.";
    if (const auto title = properties.find("title"); title != properties.end()) {
        if (!title->is_string())
            return "Invalid value for 'title'.";
        item.title = title->get<std::string>();
    }
    if (const auto contexts = properties.find("contexts"); contexts != properties.end()) {
        std::vector<std::string> names;
        // A lone string counts as a list of one: "link" becomes ["link"]. An empty list is
        // refused, so the contexts never become empty here.
        const json list = contexts->is_string() ? json::array({*contexts}) : *contexts;
        if (!list.is_array() || list.empty())
            return "Invalid value for 'contexts'.";
        for (const auto& name : list) {
            if (!name.is_string() || !known_context(name.get<std::string>()))
                return "Invalid value for 'contexts'.";
            names.push_back(name.get<std::string>());
        }
        item.contexts = std::move(names);
    }
    if (const auto type = properties.find("type"); type != properties.end()) {
        // A type that is not a string turns into an empty name, which matches no branch and ends
        // in the error.
        const auto name = type->is_string() ? type->get<std::string>() : std::string();
        if (name == "normal")
            item.type = MenuItem::Type::Normal;
        else if (name == "checkbox")
            item.type = MenuItem::Type::Checkbox;
        else if (name == "radio")
            item.type = MenuItem::Type::Radio;
        else if (name == "separator")
            item.type = MenuItem::Type::Separator;
        else
            return "Invalid value for 'type'.";
    }
    // An absent key leaves the member alone: for create that is the struct's default, for update
    // the item's present value.
    for (auto [key, target] :
         {std::pair{"checked", &item.checked}, std::pair{"enabled", &item.enabled},
          std::pair{"visible", &item.visible}}) {
        const auto found = properties.find(key);
        if (found == properties.end())
            continue;
        if (!found->is_boolean())
            return std::string("Invalid value for '") + key + "'.";
        *target = found->get<bool>();
    }
    for (auto [key, target] : {std::pair{"documentUrlPatterns", &item.documents},
                               std::pair{"targetUrlPatterns", &item.targets}}) {
        const auto found = properties.find(key);
        // Null counts as absent and keeps the old patterns, while an empty array replaces them
        // with none, which address_matches takes as every address.
        if (found == properties.end() || found->is_null())
            continue;
        if (!found->is_array())
            return std::string("Invalid value for '") + key + "'.";
        std::vector<std::string> patterns;
        for (const auto& text : *found) {
            // Patterns are checked and translated when the item is made or changed, so a bad one
            // fails the call and not a later menu.
            const auto pattern =
                text.is_string() ? parse_match_pattern(text.get<std::string>()) : std::nullopt;
            if (!pattern)
                return std::string("Invalid url pattern in '") + key + "'.";
            patterns.push_back(address_regex(*pattern));
        }
        *target = std::move(patterns);
    }
    if (const auto parent = properties.find("parentId"); parent != properties.end()) {
        if (!parent->is_string() && !parent->is_number_integer())
            return "Invalid value for 'parentId'.";
        // Dumped the same way as an id, so the two compare as plain text: the parent "a" is stored
        // with its quotes.
        item.parent = dump(*parent);
    }
    // An empty text means success. After an error the item may be partly filled, so callers pass
    // one that is not in the list.
    return {};
}

// Whether the address matches one of the patterns; every address when there are none.
bool address_matches(const std::vector<std::string>& patterns, std::string_view address) {
    if (patterns.empty())
        return true;
    // As location gives it: without the fragment.
    const std::string text(address.substr(0, address.find('#')));
    // The search accepts a match anywhere in the text, so any anchoring has to come from the
    // pattern itself.
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return std::regex_search(text, std::regex(pattern));
    });
}

}  // namespace

bool menu_applies(const std::vector<std::string>& contexts, const MenuContext& context) {
    // With the contexts "page" and "image" on an image, this is true, so "page" fails, but "image"
    // still matches and the item applies.
    const bool particular = context.link || context.image || context.selection || context.editable;
    for (const auto& name : contexts) {
        if (name == "all" || (name == "page" && !particular) || (name == "link" && context.link) ||
            (name == "image" && context.image) || (name == "selection" && context.selection) ||
            (name == "editable" && context.editable))
            return true;
    }
    return false;
}

// Takes the id in its JSON form, quotes included. The iterator holds only until items_ next grows
// or shrinks.
std::vector<MenuItem>::iterator MenuItems::find(std::string_view id) {
    return std::find_if(items_.begin(), items_.end(),
                        [id](const MenuItem& item) { return item.id == id; });
}

void MenuItems::remove_with_children(const std::string& id) {
    std::vector<std::string> gone{id};
    // The list of ids grows while it is walked, which reaches descendants at any depth: with 2
    // under 1 and 3 under 2, removing 1 gathers 1, then 2, then 3. The index stays good when
    // push_back moves the storage; an iterator would not.
    for (std::size_t i = 0; i < gone.size(); ++i) {
        for (const auto& item : items_) {
            if (item.parent == gone[i])
                gone.push_back(item.id);
        }
    }
    // Erased in one pass after the gathering, so items_ does not change while it is searched; the
    // remaining items keep their order.
    std::erase_if(items_, [&](const MenuItem& item) {
        return std::find(gone.begin(), gone.end(), item.id) != gone.end();
    });
}

// The chosen item must be a radio item and an element of items_ itself, not a copy, because it is
// recognised by its address. It is unchecked along with the rest, so click checks it again
// afterwards.
void MenuItems::uncheck_group(const MenuItem& chosen) {
    // Radio items that follow each other among the children of one parent form a group.
    std::vector<MenuItem*> run;
    bool in_run = false;
    for (auto& item : items_) {
        // Items of other parents may lie in between in the list without splitting a group.
        if (item.parent != chosen.parent)
            continue;
        // Any sibling of another type ends a run. For the siblings radio A, radio B, separator,
        // radio C, radio D with D chosen, A and B are dropped at the separator and C and D are
        // left; with A chosen, the walk stops there with A and B.
        if (item.type != MenuItem::Type::Radio) {
            if (in_run)
                break;
            run.clear();
            continue;
        }
        run.push_back(&item);
        in_run = in_run || &item == &chosen;
    }
    for (auto* item : run)
        item->checked = false;
}

MenuItems::Result MenuItems::apply(std::string_view operation, std::string_view argument) {
    Result result;
    // Malformed JSON gives a discarded value instead of an exception. Create then fails in
    // read_properties, and update and remove find no item for it; removeAll does not look at the
    // argument.
    const auto value = json::parse(argument, nullptr, false);
    if (operation == "create") {
        MenuItem item;
        if (auto error = read_properties(value, item); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
        // The value is known to be an object here, because read_properties has accepted it.
        const auto id = value.find("id");
        if (id != value.end() && !id->is_string() && !id->is_number_integer()) {
            result.error = "Invalid value for 'id'.";
            return result;
        }
        // A counted id has the same text as a dumped number, so it shares one space with the
        // numbers an extension chooses. The counter moves on even when a later check refuses the
        // item.
        item.id = id != value.end() ? dump(*id) : std::to_string(next_id_++);
        if (find(item.id) != items_.end()) {
            // A string id is named without its JSON quotes; a number reads the same either way.
            result.error =
                "Cannot create item with duplicate id " +
                (id != value.end() && id->is_string() ? id->get<std::string>() : item.id);
            return result;
        }
        // A parent has to be created before its children, and as the new item is not in the list
        // yet, it cannot name itself.
        if (!item.parent.empty() && find(item.parent) == items_.end()) {
            result.error = "Cannot find menu item with id " + item.parent;
            return result;
        }
        if (item.type != MenuItem::Type::Separator && item.title.empty()) {
            result.error = "Property 'title' is required.";
            return result;
        }
        if (items_.size() >= kMostItems) {
            result.error = "Too many menu items.";
            return result;
        }
        // The id has to be copied out before the item is moved into the list.
        result.value = item.id;
        items_.push_back(std::move(item));
        return result;
    }
    if (operation == "update") {
        // Indexing a const object with a missing key is undefined, hence the test first. The empty
        // text used instead equals no stored id, since even an empty string is dumped as two
        // quotes.
        const auto id = value.is_object() && value.contains("id") ? dump(value["id"]) : "";
        auto found = find(id);
        if (found == items_.end()) {
            result.error = "Cannot find menu item with id " + id;
            return result;
        }
        // Works on a copy, so an error halfway through the properties changes nothing. The item
        // keeps its id and its place in the menu, as read_properties does not read "id".
        MenuItem changed = *found;
        if (auto error = read_properties(value.value("properties", json::object()), changed);
            !error.empty()) {
            result.error = std::move(error);
            return result;
        }
        *found = std::move(changed);
        return result;
    }
    if (operation == "remove") {
        // Parsing and dumping again evens out spacing and escapes, so the id compares equal
        // however the caller wrote it.
        const auto id = dump(value);
        if (find(id) == items_.end()) {
            result.error = "Cannot find menu item with id " + id;
            return result;
        }
        remove_with_children(id);
        return result;
    }
    if (operation == "removeAll") {
        // next_id_ is not reset, so counted ids are not given out a second time.
        items_.clear();
        return result;
    }
    result.error = "Veska has no contextMenus." + std::string(operation) + ".";
    return result;
}

std::vector<ShownItem> MenuItems::shown(const MenuContext& context) const {
    std::vector<ShownItem> shown;
    for (const auto& item : items_) {
        // Children are left out whatever their parent's state. Disabled items stay in, marked as
        // such, and click refuses them.
        if (!item.parent.empty() || !item.visible || !menu_applies(item.contexts, context) ||
            !address_matches(item.documents, context.page_url))
            continue;
        // Target patterns speak of the link or image clicked, where there is one.
        if ((context.link || context.image) &&
            !address_matches(item.targets, context.link ? context.link_url : context.src_url))
            continue;
        std::string label = item.title;
        // The search goes on behind the inserted text, so a "%s" inside the selection is left
        // alone: "Find %s" with the selection "a%sb" is replaced at 5 and searched again from 9,
        // the end. Starting over from the front would never finish.
        for (auto at = label.find("%s"); at != std::string::npos;
             at = label.find("%s", at + context.selection_text.size()))
            label.replace(at, 2, context.selection_text);
        shown.push_back({item.id, std::move(label), item.type, item.checked, item.enabled});
    }
    return shown;
}

std::optional<std::string> MenuItems::click(std::string_view id, const MenuContext& context) {
    auto found = find(id);
    // The item may have been removed or disabled since the menu was built; then nothing changes
    // and there is no event.
    if (found == items_.end() || !found->enabled)
        return std::nullopt;
    // Parsing the stored text gives the id back in the type the extension knows, the number 7 or
    // the string "7".
    json info = {{"menuItemId", json::parse(found->id, nullptr, false)},
                 {"pageUrl", context.page_url},
                 {"editable", context.editable},
                 {"frameId", 0}};
    if (!found->parent.empty())
        info["parentMenuItemId"] = json::parse(found->parent, nullptr, false);
    if (context.link)
        info["linkUrl"] = context.link_url;
    if (context.image) {
        info["srcUrl"] = context.src_url;
        info["mediaType"] = "image";
    }
    if (context.selection)
        info["selectionText"] = context.selection_text;
    if (found->type == MenuItem::Type::Checkbox || found->type == MenuItem::Type::Radio) {
        // Read before uncheck_group, which clears the chosen item too. Clicking a radio item that
        // is already checked therefore reports true for both wasChecked and checked.
        info["wasChecked"] = found->checked;
        if (found->type == MenuItem::Type::Radio)
            uncheck_group(*found);
        found->checked = found->type == MenuItem::Type::Checkbox ? !found->checked : true;
        info["checked"] = found->checked;
    }
    return dump(info);
}

}  // namespace veska::extensions
