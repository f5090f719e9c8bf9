#pragma once
// An extension's items in the page's context menu (chrome.contextMenus, V2 also browser.menus):
// made, changed and removed by its calls, and which of them a menu shows for what was clicked.
// Titles are the extension's own texts: the menu shows them as plain labels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veska::extensions {

// What the user opened the menu on, as far as the menu's items care.
struct MenuContext {
    bool link = false;
    bool image = false;
    bool selection = false;
    bool editable = false;
    std::string page_url, link_url, src_url, selection_text;
};

struct MenuItem {
    enum class Type { Normal, Checkbox, Radio, Separator };
    std::string id;  // as JSON: a string or a number the extension chose or got
    std::string parent;
    std::string title;
    std::vector<std::string> contexts = {"page"};
    Type type = Type::Normal;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    // documentUrlPatterns and targetUrlPatterns as regular expressions of their match
    // patterns (extensions/unpacked/extension_match.hpp); empty: every address.
    std::vector<std::string> documents;
    std::vector<std::string> targets;
};

// One item of a menu as shown: its label (with %s as the selection) and the item it stands for.
struct ShownItem {
    std::string id;  // JSON
    std::string label;
    MenuItem::Type type = MenuItem::Type::Normal;
    bool checked = false;
    bool enabled = true;
};

class MenuItems {
  public:
    struct Result {
        std::string value = "null";  // JSON
        std::string error;
    };
    // operation: "create", "update", "remove", "removeAll"; argument: JSON, for create the
    // properties, for update {"id", "properties"}, for remove the id.
    Result apply(std::string_view operation, std::string_view argument);

    // The top-level items for the context, in the order they were made (children are not
    // shown as submenus; Veska's menus have none).
    std::vector<ShownItem> shown(const MenuContext& context) const;

    // What onClicked hears for the item: {menuItemId, parentMenuId?, pageUrl, linkUrl?, srcUrl?,
    // selectionText?, editable, checked?, wasChecked?}; a checkbox turns over first, a radio
    // item is checked and the others of its group are not.
    std::optional<std::string> click(std::string_view id, const MenuContext& context);

    bool empty() const { return items_.empty(); }

  private:
    std::vector<MenuItem>::iterator find(std::string_view id);
    void remove_with_children(const std::string& id);
    void uncheck_group(const MenuItem& chosen);

    std::vector<MenuItem> items_;
    long long next_id_ = 1;
};

// Whether an item of those contexts goes into a menu for that context. "page" applies where
// no more particular context (link, image, selection, editable) does, as in Chromium.
bool menu_applies(const std::vector<std::string>& contexts, const MenuContext& context);

}  // namespace veska::extensions
