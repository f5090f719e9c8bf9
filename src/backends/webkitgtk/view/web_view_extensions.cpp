// The installed extensions' parts a view reaches for the chrome: their toolbar actions and
// their pages, over the tab context's extension profile (extensions/extension_ui.hpp).

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/extension_profile.hpp"
#include "backends/webkitgtk/extensions/extension_ui.hpp"
#include "backends/webkitgtk/view/web_context.hpp"
#include "backends/webkitgtk/view/web_view.hpp"

namespace veska::webkitgtk {

namespace {

// The cast gives null for an absent profile as well as for one of another kind. Callers have to
// test the result: the methods below then answer kNotSupported, add no menu items or drop the
// choice.
ExtensionUi* extension_ui(const ContextState& state) {
    auto* profile = dynamic_cast<ExtensionProfile*>(state.profile.get());
    return profile ? profile->ui() : nullptr;
}

// Bytes that are not valid UTF-8 come out as U+FFFD; the library's default handler would throw
// instead. An indent of -1 keeps the text on one line.
std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The tab as an extension's listener hears it; a view whose id is not known here has
// Chromium's TAB_ID_NONE.
std::string tab_json(WebKitWebView* view, std::optional<std::uint32_t> tab) {
    const char* uri = webkit_web_view_get_uri(view);
    // The two ways of having no id differ: 0 gives the text "null", no tab at all, while an empty
    // optional does not equal 0u and goes on to an object whose id is -1. A view without an
    // address gives "null" too.
    if (!uri || tab == 0u)
        return "null";
    const char* title = webkit_web_view_get_title(view);
    return dump({{"id", tab ? nlohmann::json(*tab) : nlohmann::json(-1)},
                 {"url", uri},
                 {"title", title ? title : ""},
                 {"active", true},
                 {"index", 0},
                 {"windowId", 1},
                 {"highlighted", true},
                 {"incognito", false}});
}

// A menu label shows the extension's text as it is: GTK would read "_" as a mnemonic.
std::string plain_label(std::string_view text) {
    // Each underscore is doubled: "a_b" becomes "a__b", which the menu shows as "a_b" again. No
    // byte of a multi-byte UTF-8 character equals '_', so going byte by byte is enough.
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

// What a menu was opened on; the selection's text comes in a little later.
struct MenuOpened {
    extensions::MenuContext context;
    bool read = true;  // the selection's text is there (or there is none)
    // Choices made before the selection's text arrived. Each entry holds a copy of its MenuChoice,
    // which in turn shares this object, so the list has to be emptied for the object to be freed.
    std::vector<std::function<void()>> waiting;
};

// One item of the menu.
struct MenuChoice {
    // Weak, so that an open menu does not keep the context's state alive; deliver_choice drops the
    // click when the state is gone.
    std::weak_ptr<ContextState> state;
    std::string extension, item, tab;
    std::shared_ptr<MenuOpened> opened;
};

void deliver_choice(const MenuChoice& choice) {
    auto state = choice.state.lock();
    auto* ui = state ? extension_ui(*state) : nullptr;
    if (ui)
        ui->menu_clicked(choice.extension, choice.item, choice.opened->context, choice.tab);
}

// The selection's text, read in a world of the browser's own, where the page's scripts cannot
// stand in for getSelection.
constexpr const char* kSelectionText = "String(getSelection ? getSelection() : '')";
constexpr const char* kMenuWorld = "veska-menu";

}  // namespace

Status GtkWebView::click_extension_action(std::string_view extension, const webview::Rect& anchor,
                                          std::uint32_t tab) {
    auto* ui = extension_ui(*state_);
    if (!ui)
        return kNotSupported;
    // The hidden extension view is no tab.
    return ui->click_action(std::string(extension), window_, anchor, tab_json(web_view(), tab));
}

Status GtkWebView::open_extension_options(std::string_view extension, const webview::Rect& room) {
    auto* ui = extension_ui(*state_);
    if (!ui)
        return kNotSupported;
    return ui->open_options(std::string(extension), window_, room);
}

Status GtkWebView::close_extension_page() {
    auto* ui = extension_ui(*state_);
    if (!ui)
        return kNotSupported;
    ui->close_page();
    return {};
}

// Returns true only when something was appended. The menu is built while the selection's text is
// still being fetched, so a click may come before the text; MenuOpened, shared by the items and
// the fetch, joins the two.
bool GtkWebView::add_extension_menu_items(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    auto* ui = extension_ui(*state_);
    if (!ui || !hit)
        return false;
    extensions::MenuContext context;
    const char* page = webkit_web_view_get_uri(web_view());
    context.page_url = page ? page : "";
    context.link = webkit_hit_test_result_context_is_link(hit);
    context.image = webkit_hit_test_result_context_is_image(hit);
    context.selection = webkit_hit_test_result_context_is_selection(hit);
    context.editable = webkit_hit_test_result_context_is_editable(hit);
    if (const char* link = webkit_hit_test_result_get_link_uri(hit))
        context.link_url = link;
    if (const char* image = webkit_hit_test_result_get_image_uri(hit))
        context.src_url = image;
    const auto groups = ui->menu(context);
    if (groups.empty())
        return false;
    // Taken once, when the menu opens, so a click reports the address and title of that moment
    // even if the page has moved on since.
    const auto tab = tab_json(web_view(), std::nullopt);
    auto opened = std::make_shared<MenuOpened>();
    opened->context = context;
    if (context.selection) {
        opened->read = false;
        // The callback is a plain function pointer and cannot capture, so it gets its share of
        // MenuOpened through a heap-allocated shared_ptr. That share keeps the object alive even
        // when the menu is gone before the script ends.
        webkit_web_view_evaluate_javascript(
            web_view(), kSelectionText, -1, kMenuWorld, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<MenuOpened>> held(
                    static_cast<std::shared_ptr<MenuOpened>*>(data));
                auto& read = **held;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, nullptr);
                if (value && jsc_value_is_string(value)) {
                    g_autofree char* text = jsc_value_to_string(value);
                    read.context.selection_text = text;
                }
                if (value)
                    g_object_unref(value);
                // Set also when the script failed or gave no string: the selection's text then
                // stays as it was, and waiting choices still go out.
                read.read = true;
                // Moving the list out first leaves waiting empty, which breaks the circle of
                // MenuOpened, its waiting closures and their shared pointers back to it.
                for (auto& deliver : std::exchange(read.waiting, {}))
                    deliver();
            },
            new std::shared_ptr<MenuOpened>(opened));
    }
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    int number = 0;
    auto item_of = [&](const ExtensionUi::MenuGroup& group, const extensions::ShownItem& shown) {
        if (shown.type == extensions::MenuItem::Type::Separator)
            return webkit_context_menu_item_new_separator();
        // WebKit keeps the menu's actions by name: each item needs its own.
        const auto name = "veska-extension-item-" + std::to_string(++number);
        GSimpleAction* action =
            shown.type == extensions::MenuItem::Type::Normal
                ? g_simple_action_new(name.c_str(), nullptr)
                : g_simple_action_new_stateful(name.c_str(), nullptr,
                                               g_variant_new_boolean(shown.checked));
        g_simple_action_set_enabled(action, shown.enabled);
        // Owned by the signal connection: the destroy notify given below deletes it when the
        // closure goes, so nothing else may free it.
        auto* choice = new MenuChoice{state_, group.id, shown.id, tab, opened};
        g_signal_connect_data(
            action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                const auto& chosen = *static_cast<MenuChoice*>(data);
                // A click before the text arrived is put off, not lost. The closure copies the
                // choice, since the menu may be destroyed, and the original with it, before the
                // script answers.
                if (chosen.opened->read)
                    deliver_choice(chosen);
                else
                    chosen.opened->waiting.push_back([chosen] { deliver_choice(chosen); });
            }),
            choice, [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); },
            GConnectFlags{});
        auto* item = webkit_context_menu_item_new_from_gaction(
            G_ACTION(action), plain_label(shown.label).c_str(), nullptr);
        // Drops only the creator's reference; the menu item holds its own, which keeps the action
        // and its MenuChoice alive.
        g_object_unref(action);
        return item;
    };
    for (const auto& group : groups) {
        if (group.items.size() == 1) {
            webkit_context_menu_append(menu, item_of(group, group.items.front()));
            continue;
        }
        // More than one item: under the extension's name, as in Chromium.
        WebKitContextMenu* submenu = webkit_context_menu_new();
        for (const auto& shown : group.items)
            webkit_context_menu_append(submenu, item_of(group, shown));
        webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(
                                             plain_label(group.name).c_str(), submenu));
    }
    return true;
}

}  // namespace veska::webkitgtk
