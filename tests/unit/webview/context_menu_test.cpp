// What a context menu offers: in the chrome only editing in its text fields, in a tab the items
// the browser stands behind in its own German words, separators only between shown items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webview/behaviour/context_menu.hpp"

namespace veska::webview {
namespace {

using A = ContextAction;

// The menu as the user reads it: labels, "-" for a separator, "=" + index for an item that
// keeps the engine's own label.
std::string shown(MenuPlace place, bool editable, const std::vector<A>& proposed) {
    std::string out;
    for (const auto& item : context_menu(place, editable, proposed)) {
        if (!out.empty())
            out += " | ";
        // Appended piece by piece: GCC 12 warns falsely about "=" + std::to_string().
        if (item.separator) {
            out += '-';
        } else if (item.label.empty()) {
            out += '=';
            out += std::to_string(item.index);
        } else {
            out += item.label;
        }
    }
    return out;
}

// What WebKit proposes in a text field, on a page, on a link with a selection.
const std::vector<A> kTextField = {A::Cut,       A::Copy,      A::Paste,     A::Delete,
                                   A::Separator, A::SelectAll, A::Separator, A::InsertEmoji,
                                   A::Separator, A::Other /* Unicode control characters */};
const std::vector<A> kPage = {A::Back, A::Forward, A::Stop, A::Reload};
const std::vector<A> kLinkWithSelection = {
    A::OpenLink, A::OpenLinkInNewTab, A::SaveLink, A::CopyLinkAddress, A::Separator, A::Copy,
    A::Other /* Copy Link with Highlight */};

TEST(ContextMenu, WhatEachPlaceOffers) {
    const struct {
        MenuPlace place;
        bool editable;
        std::vector<A> proposed;
        const char* menu;
    } cases[] = {
        // The chrome: editing in its fields, nothing elsewhere (no Back or Reload of itself).
        {MenuPlace::Chrome, true, kTextField,
         "Ausschneiden | Kopieren | Einfügen | - | Alles auswählen"},
        {MenuPlace::Chrome, false, kPage, ""},
        {MenuPlace::Chrome, false, kLinkWithSelection, ""},
        {MenuPlace::Chrome, true, {A::Back, A::Reload, A::Separator, A::Paste}, "Einfügen"},
        // A tab: German labels, a new window is a tab, the engine's own items go.
        {MenuPlace::Tab, false, kPage, "Zurück | Vor | Laden abbrechen | Aktualisieren"},
        {MenuPlace::Tab, false, kLinkWithSelection,
         "Link öffnen | Link in neuem Tab öffnen | Link speichern unter | Link-Adresse kopieren "
         "| - | Kopieren"},
        {MenuPlace::Tab, true, kTextField,
         "Ausschneiden | Kopieren | Einfügen | Löschen | - | Alles auswählen | - | Emoji "
         "einfügen"},
        {MenuPlace::Tab,
         false,
         {A::OpenImageInNewTab, A::SaveImage, A::CopyImage, A::CopyImageAddress, A::Separator,
          A::OpenFrameInNewTab},
         "Bild in neuem Tab öffnen | Bild speichern unter | Bild kopieren | Bildadresse kopieren "
         "| - | Rahmen in neuem Tab öffnen"},
        {MenuPlace::Tab,
         false,
         {A::Play, A::Other /* Mute */, A::Other /* Show Controls */, A::Fullscreen, A::Separator,
          A::OpenVideoInNewTab, A::SaveVideo, A::CopyVideoAddress},
         "Abspielen | Vollbild | - | Video in neuem Tab öffnen | Video speichern unter | "
         "Videoadresse kopieren"},
        {MenuPlace::Tab,
         true,
         {A::SpellingGuess, A::SpellingGuess, A::Separator, A::Paste, A::PastePlainText},
         "=0 | =1 | - | Einfügen | Als reinen Text einfügen"},
        // Separators only between shown items.
        {MenuPlace::Tab,
         false,
         {A::Separator, A::Other, A::Separator, A::Reload, A::Separator, A::Separator, A::Other,
          A::Separator, A::Stop, A::Separator},
         "Aktualisieren | - | Laden abbrechen"},
        {MenuPlace::Tab, false, {A::Other, A::Separator, A::Other}, ""},
        {MenuPlace::Tab, false, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.place, c.editable, c.proposed), c.menu)
            << (c.place == MenuPlace::Chrome ? "chrome" : "tab") << " editable " << c.editable;
    }
}

TEST(ContextMenu, ItemsPointAtTheProposedOnesTheEngineRuns) {
    const auto items = context_menu(MenuPlace::Tab, false, kLinkWithSelection);
    std::vector<std::size_t> indices;
    for (const auto& item : items)
        indices.push_back(item.index);
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// No label of a kept item calls what opens a tab a window ("Fenster") or a "Reiter".
TEST(ContextMenu, LabelsSpeakOfTabs) {
    for (int a = 0; a <= static_cast<int>(A::Other); ++a) {
        const std::string label(context_label(static_cast<A>(a)));
        EXPECT_EQ(label.find("Fenster"), std::string::npos) << label;
        EXPECT_EQ(label.find("Reiter"), std::string::npos) << label;
        if (label.find("neuem") != std::string::npos) {
            EXPECT_NE(label.find("in neuem Tab öffnen"), std::string::npos) << label;
        }
    }
}

}  // namespace
}  // namespace veska::webview
