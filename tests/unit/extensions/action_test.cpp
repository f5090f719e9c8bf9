// The portable parts of extensions' toolbar actions and context-menu items: the manifest's
// defaults, the calls in order with Chromium's results, what the page is told, where a popup
// lies, and which items a menu shows for what was clicked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/action_state.hpp"
#include "extensions/runtime/menu_items.hpp"

namespace veska::extensions {
namespace {

using nlohmann::json;

TEST(ActionStateTest, ManifestDefaultsForBothVersions) {
    struct Case {
        const char* what;
        const char* manifest;
        bool present;
        // Compared as the JSON text that apply returns, hence the inner quotes; a manifest without
        // default_title gives the name passed to the constructor.
        const char* title;  // getTitle
        const char* popup;
        // 32 pixels is the size looked for: of 16, 32 and 48 it is the 32, and of 16 and 24 the
        // 24. A leading slash is dropped from the popup and options paths, so /p.html is expected
        // as p.html.
        const char* icon;
        const char* options;
    };
    const std::vector<Case> cases = {
        {"V3 action", R"({"action": {"default_title": "T", "default_popup": "/p.html",
            "default_icon": {"16": "i16.png", "32": "i32.png", "48": "i48.png"}}})",
         true, "\"T\"", "p.html", "i32.png", ""},
        {"V2 browser action, icon as a path, options_ui before options_page",
         R"({"browser_action": {"default_icon": "b.png"}, "options_page": "old.html",
            "options_ui": {"page": "/new.html"}})",
         true, "\"Name\"", "", "b.png", "new.html"},
        {"icons from the manifest when the action has none, the largest below 32",
         R"({"action": {}, "icons": {"16": "s.png", "24": "m.png"}, "options_page": "o.html"})",
         true, "\"Name\"", "", "m.png", "o.html"},
        {"no action", R"({"options_page": "o.html"})", false, "", "", "", "o.html"},
        {"not JSON", "{", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The manifest comes as text, and one that does not parse, such as a lone brace, gives a
        // state without an action instead of an exception.
        ActionState action(c.manifest, "Name");
        EXPECT_EQ(action.present(), c.present);
        EXPECT_EQ(action.popup(), c.popup);
        EXPECT_EQ(action.default_icon(), c.icon);
        EXPECT_EQ(action.options(), c.options);
        const auto title = action.apply("getTitle", "{}");
        if (c.present) {
            EXPECT_EQ(title.value, c.title);
        } else {
            EXPECT_FALSE(title.error.empty());
        }
    }
}

TEST(ActionStateTest, CallsInOrderGiveChromiumsResultsAndTellThePageWhatChanged) {
    // One state goes through all steps, so a result can depend on the calls before it; a new step
    // in the middle can change what later ones and the page text expect.
    ActionState action(R"({"action": {"default_title": "Start", "default_popup": "p.html"}})",
                       "Name");
    struct Step {
        const char* operation;
        const char* argument;
        const char* value;  // JSON
        // True only when a call altered something: the second setBadgeText with the same 12
        // succeeds without it, and getters and refused calls leave it false.
        bool changed;
        bool fails = false;
    };
    // The getters answer in one form whatever was set: #f00 comes back as [255,0,0,255], and a
    // chrome-extension address as the path within the extension. Tab 4 has no text of its own here
    // and gets the general 12.
    const std::vector<Step> steps = {
        {"getBadgeText", "{}", "\"\"", false},
        {"setBadgeText", R"({"text": "12"})", "null", true},
        {"setBadgeText", R"({"text": "12"})", "null", false},
        {"getBadgeText", R"({"tabId": 4})", "\"12\"", false},
        {"setTitle", R"({"title": "<b>bold</b>"})", "null", true},
        {"getTitle", "{}", "\"<b>bold</b>\"", false},
        {"setTitle", R"({"title": null})", "null", true},  // back to the manifest's
        {"getTitle", "{}", "\"Start\"", false},
        {"setBadgeBackgroundColor", R"({"color": "#f00"})", "null", true},
        {"getBadgeBackgroundColor", "{}", "[255,0,0,255]", false},
        {"setBadgeBackgroundColor", R"({"color": [1, 2, 3, 4]})", "null", true},
        {"getBadgeBackgroundColor", "{}", "[1,2,3,4]", false},
        {"setBadgeBackgroundColor", R"({"color": "rebeccapurple"})", "null", false, true},
        {"setBadgeBackgroundColor", R"({"color": [1, 2, 300, 4]})", "null", false, true},
        {"setBadgeText", R"({"text": 5})", "null", false, true},
        {"getPopup", "{}", "\"p.html\"", false},
        {"setPopup", R"({"popup": "chrome-extension://abc/other.html"})", "null", true},
        {"getPopup", "{}", "\"other.html\"", false},
        {"setPopup", R"({"popup": ""})", "null", true},
        {"disable", "{}", "null", true},
        {"isEnabled", "{}", "false", false},
        {"enable", "{}", "null", true},
        {"setIcon", R"({"imageData": "data:image/png;base64,AAAA"})", "null", true},
        {"setIcon", R"({"imageData": "javascript:void 0"})", "null", false, true},
        {"setIcon", "{}", "null", false, true},
        {"openPopup", "{}", "null", false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " " + step.argument);
        const auto result = action.apply(step.operation, step.argument);
        EXPECT_EQ(result.error.empty(), !step.fails) << result.error;
        EXPECT_EQ(result.changed, step.changed);
        if (!step.fails) {
            EXPECT_EQ(result.value, step.value);
        }
    }
    // What is left of the steps: the null title brought back Start, badge and colour keep the last
    // accepted values because 5, rebeccapurple and the 300 were refused, and the empty popup
    // turned the popup off. Both sides are parsed, so the order of keys does not matter.
    const auto page = json::parse(action.page_json("abc"));
    EXPECT_EQ(page, json::parse(R"({"id": "abc", "title": "Start", "badge": "12",
        "color": [1, 2, 3, 4], "icon": "data:image/png;base64,AAAA", "popup": false,
        "enabled": true, "options": false})"));
    // A path is the caller's to read; it is relative to the folder.
    EXPECT_EQ(action.apply("setIcon", R"({"path": {"19": "/a.png", "38": "b.png"}})").icon_path,
              "b.png");
}

// The popup's right edge meets the anchor's left one, and its top the anchor's top: 860 - 300 =
// 560. Then it is moved inside the window: a height of 400 at 700 would end at 1100, so the top
// becomes 820 - 400 = 420, and 200 - 700 is below zero, so the left becomes 0.
TEST(PopupPlaceTest, SizeWithinChromiumsBoundsBesideTheAnchorInsideTheWindow) {
    struct Case {
        const char* what;
        webview::Rect anchor;
        std::uint32_t width, height;  // the page's
        webview::Rect place;
    };
    // A window of 1200 × 820 below a 72-pixel bar; anchors are the panel's left edge.
    const std::vector<Case> cases = {
        {"left of the anchor at its top", {860, 200, 340, 0}, 300, 200, {560, 200, 300, 200}},
        {"too small grows to 25", {860, 200, 340, 0}, 3, 0, {835, 200, 25, 25}},
        {"too large shrinks to 800 × 600", {860, 100, 340, 0}, 2000, 2000, {60, 100, 800, 600}},
        {"near the bottom moves up", {860, 700, 340, 0}, 300, 400, {560, 420, 300, 400}},
        {"never over the bar", {860, 10, 340, 0}, 300, 100, {560, 72, 300, 100}},
        {"a narrow window keeps it inside", {200, 100, 340, 0}, 700, 100, {0, 100, 700, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is bounded first because the place is computed from it: a page 2000 wide counts
        // as 800, which puts the left edge at 860 - 800 = 60. The last three numbers are the
        // window's width and height and the height of the bar, which the popup may not cover.
        EXPECT_EQ(popup_place(c.anchor, popup_size(c.width, c.height), 1200, 820, 72), c.place);
    }
    // A window lower than the popup: it gets the room there is.
    EXPECT_EQ(popup_place({860, 100, 340, 0}, popup_size(300, 600), 1200, 400, 72),
              (webview::Rect{560, 72, 300, 328}));
}

TEST(MenuItemsTest, ContextsDecideWhereAnItemIsShownAsChromiumDoes) {
    struct Case {
        const char* what;
        std::vector<std::string> contexts;
        MenuContext context;
        bool shown;
    };
    // With no flag set the click was on the bare page. The context named page applies there, but
    // not on a link or a selection.
    MenuContext page, link, selection, image, field;
    link.link = true;
    selection.selection = true;
    image.image = true;
    field.editable = true;
    const std::vector<Case> cases = {
        {"page on the page", {"page"}, page, true},
        {"page not on a link", {"page"}, link, false},
        {"page not on a selection", {"page"}, selection, false},
        {"link on a link", {"link"}, link, true},
        {"link not on the page", {"link"}, page, false},
        {"selection on a selection", {"selection"}, selection, true},
        {"image on an image", {"image", "link"}, image, true},
        {"editable in a field", {"editable"}, field, true},
        {"all everywhere", {"all"}, field, true},
        {"the action's own menu never in a page", {"action", "browser_action"}, page, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(menu_applies(c.contexts, c.context), c.shown);
    }
}

TEST(MenuItemsTest, CallsInOrderAndTheClicksInfo) {
    // The same menu serves the whole test; removeAll empties it between the later parts, so their
    // counts and positions do not depend on earlier items.
    MenuItems items;
    struct Step {
        const char* operation;
        const char* argument;
        // An id keeps its JSON type: the generated 1 is a number, look is a string with quotes,
        // and click takes them in the same form.
        const char* value;  // JSON, when it succeeds
        bool fails = false;
    };
    // An id can be used once, a parent has to exist already, and contexts may be a list or a
    // single string. After the last step only item 1 and check are left, since removing look took
    // child along.
    const std::vector<Step> steps = {
        {"create", R"({"id": "look", "title": "Nach „%s“ suchen", "contexts": ["selection"]})",
         "\"look\""},
        {"create", R"({"title": "Seite merken"})", "1"},  // no id: a number of its own
        {"create", R"({"id": "look", "title": "again"})", "", true},
        {"create", R"({"id": "child", "parentId": "look", "title": "c"})", "\"child\""},
        {"create", R"({"id": "orphan", "parentId": "none", "title": "c"})", "", true},
        {"create", R"({"id": "x", "contexts": ["nowhere"], "title": "x"})", "", true},
        {"create", R"({"id": "untitled"})", "", true},
        {"create", R"({"id": "check", "type": "checkbox", "title": "An", "contexts": "all"})",
         "\"check\""},
        {"update", R"({"id": 1, "properties": {"title": "<i>Seite</i>"}})", "null"},
        {"update", R"({"id": "gone", "properties": {}})", "", true},
        {"remove", R"("look")", "null"},  // its child goes with it
        {"remove", R"("child")", "", true},
        {"dance", "null", "", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " " + step.argument);
        const auto result = items.apply(step.operation, step.argument);
        EXPECT_EQ(result.error.empty(), !step.fails) << result.error;
        if (!step.fails) {
            EXPECT_EQ(result.value, step.value);
        }
    }
    MenuContext page;
    page.page_url = "http://127.0.0.1/a";
    const auto shown = items.shown(page);
    // Item 1 was made without contexts and still shows on the page; check has all. The order is
    // that of creation.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].label, "<i>Seite</i>");  // a text, kept as it is
    EXPECT_EQ(shown[1].label, "An");
    EXPECT_EQ(json::parse(*items.click("1", page)),
              json::parse(R"({"menuItemId": 1, "pageUrl": "http://127.0.0.1/a",
                  "editable": false, "frameId": 0})"));
    // A checkbox turns over with each click.
    const auto checked = json::parse(*items.click("\"check\"", page));
    EXPECT_EQ(checked["wasChecked"], false);
    EXPECT_EQ(checked["checked"], true);
    // The item look was removed in the steps above, and an id no longer in the menu yields no
    // info.
    EXPECT_FALSE(items.click("\"look\"", page));

    // The selection's text stands in for %s; the click tells what was clicked on.
    ASSERT_TRUE(items
                    .apply("create", R"({"id": "s", "title": "„%s“", "contexts": ["selection",
        "link", "image"]})")
                    .error.empty());
    MenuContext on;
    on.selection = on.link = on.image = true;
    on.selection_text = "Wort";
    on.link_url = "http://127.0.0.1/l";
    on.src_url = "http://127.0.0.1/i.png";
    // The item check shows here too because of its all, so the new item is the last one.
    EXPECT_EQ(items.shown(on).back().label, "„Wort“");
    const auto info = json::parse(*items.click("\"s\"", on));
    EXPECT_EQ(info["selectionText"], "Wort");
    EXPECT_EQ(info["linkUrl"], "http://127.0.0.1/l");
    EXPECT_EQ(info["srcUrl"], "http://127.0.0.1/i.png");
    ASSERT_TRUE(items.apply("removeAll", "null").error.empty());
    EXPECT_TRUE(items.empty());

    // Document and target patterns narrow where an item shows.
    ASSERT_TRUE(items
                    .apply("create", R"({"id": "doc", "title": "d", "contexts": ["page", "link"],
        "documentUrlPatterns": ["http://127.0.0.1/a*"], "targetUrlPatterns": ["*://*/ok/*"]})")
                    .error.empty());
    // An invalid pattern refuses the item instead of being passed over.
    EXPECT_FALSE(items
                     .apply("create", R"({"id": "bad", "title": "b",
        "documentUrlPatterns": ["no pattern"]})")
                     .error.empty());
    MenuContext elsewhere, good_link, other_link;
    elsewhere.page_url = "http://127.0.0.1/b";
    good_link.link = other_link.link = true;
    good_link.page_url = other_link.page_url = "http://127.0.0.1/a#x";
    good_link.link_url = "https://site.test/ok/1";
    other_link.link_url = "https://site.test/no/1";
    // A target pattern does not hide the item on the bare page, where no link was clicked. The
    // star in /a* may stand for nothing, so the page address ending in /a fits.
    EXPECT_EQ(items.shown(page).size(), 1u);
    EXPECT_TRUE(items.shown(elsewhere).empty());
    // Both clicks lie on a page that fits the document pattern, so the link address decides: /ok/1
    // matches, /no/1 does not.
    EXPECT_EQ(items.shown(good_link).size(), 1u);
    EXPECT_TRUE(items.shown(other_link).empty());
    ASSERT_TRUE(items.apply("removeAll", "null").error.empty());

    // Radio items next to each other are one group: one of them is checked.
    for (const char* made :
         {R"({"id": "a", "type": "radio", "title": "a", "checked": true})",
          R"({"id": "b", "type": "radio", "title": "b"})", R"({"id": "-", "type": "separator"})",
          R"({"id": "c", "type": "radio", "title": "c", "checked": true})"})
        ASSERT_TRUE(items.apply("create", made).error.empty()) << made;
    // Item b starts unchecked beside a, which was made checked; the click moves the mark within
    // the group.
    const auto chosen = json::parse(*items.click("\"b\"", page));
    EXPECT_EQ(chosen["wasChecked"], false);
    EXPECT_EQ(chosen["checked"], true);
    std::vector<bool> marks;
    for (const auto& item : items.shown(page))
        marks.push_back(item.checked);
    // In the order a, b, separator, c: a lost its mark to b, while c keeps its own because the
    // separator puts it in another group.
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace veska::extensions
