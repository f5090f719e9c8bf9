/*
 * Filters the items an engine proposes for a context menu down to those its place allows.
 * context_menu walks the proposal once and asks chrome_keeps or the label table whether an action
 * stays; the table then also supplies the label, in either place. Results carry the index of the
 * proposed item, so the caller can find it again. Labels are views of string literals and stay
 * valid after the call.
 */
#include "webview/behaviour/context_menu.hpp"

namespace veska::webview {
namespace {

struct Label {
    ContextAction action;
    std::string_view label;
};

// The items a tab's menu keeps. A new window of a page opens as a tab. The toolbar's words name
// the history and reload items.
constexpr Label kLabels[] = {
    {ContextAction::OpenLink, "Link öffnen"},
    {ContextAction::OpenLinkInNewTab, "Link in neuem Tab öffnen"},
    {ContextAction::SaveLink, "Link speichern unter"},
    {ContextAction::CopyLinkAddress, "Link-Adresse kopieren"},
    {ContextAction::OpenImageInNewTab, "Bild in neuem Tab öffnen"},
    {ContextAction::SaveImage, "Bild speichern unter"},
    {ContextAction::CopyImage, "Bild kopieren"},
    {ContextAction::CopyImageAddress, "Bildadresse kopieren"},
    {ContextAction::OpenFrameInNewTab, "Rahmen in neuem Tab öffnen"},
    {ContextAction::OpenVideoInNewTab, "Video in neuem Tab öffnen"},
    {ContextAction::OpenAudioInNewTab, "Audio in neuem Tab öffnen"},
    {ContextAction::SaveVideo, "Video speichern unter"},
    {ContextAction::SaveAudio, "Audio speichern unter"},
    {ContextAction::CopyVideoAddress, "Videoadresse kopieren"},
    {ContextAction::CopyAudioAddress, "Audioadresse kopieren"},
    {ContextAction::Play, "Abspielen"},
    {ContextAction::Pause, "Anhalten"},
    {ContextAction::Fullscreen, "Vollbild"},
    {ContextAction::Back, "Zurück"},
    {ContextAction::Forward, "Vor"},
    {ContextAction::Stop, "Laden abbrechen"},
    {ContextAction::Reload, "Aktualisieren"},
    {ContextAction::Cut, "Ausschneiden"},
    {ContextAction::Copy, "Kopieren"},
    {ContextAction::Paste, "Einfügen"},
    {ContextAction::PastePlainText, "Als reinen Text einfügen"},
    {ContextAction::Delete, "Löschen"},
    {ContextAction::SelectAll, "Alles auswählen"},
    {ContextAction::InsertEmoji, "Emoji einfügen"},
};

// The chrome's text fields: editing only.
constexpr bool chrome_keeps(ContextAction action) {
    return action == ContextAction::Cut || action == ContextAction::Copy ||
           action == ContextAction::Paste || action == ContextAction::SelectAll;
}

}  // namespace

std::string_view context_label(ContextAction action) {
    for (const auto& entry : kLabels) {
        if (entry.action == action)
            return entry.label;
    }
    // No entry means "drop" to context_menu, so an action added to the enum stays out of a tab's
    // menu until it gets a label above.
    return {};
}

std::vector<ContextItem> context_menu(MenuPlace place, bool editable,
                                      std::span<const ContextAction> proposed) {
    std::vector<ContextItem> shown;
    // editable matters to the chrome alone; a tab's menu ignores it.
    if (place == MenuPlace::Chrome && !editable)
        return shown;
    // The proposed separator waiting for a shown item after it (none: the size, past the end).
    std::size_t separator = proposed.size();
    for (std::size_t i = 0; i < proposed.size(); ++i) {
        const auto action = proposed[i];
        if (action == ContextAction::Separator) {
            // A separator before the first shown item is forgotten, and a later one replaces one
            // still waiting, so a run shrinks to its last.
            if (!shown.empty())
                separator = i;
            continue;
        }
        // A spelling guess has no table entry and would be dropped by the label test, so it is let
        // through by name and shown with an empty label.
        const bool kept = place == MenuPlace::Chrome ? chrome_keeps(action)
                                                     : action == ContextAction::SpellingGuess ||
                                                           !context_label(action).empty();
        if (!kept)
            continue;
        // The waiting separator goes out just before a kept item, so a trailing one never does.
        // OpenLink, Separator, Other, Separator, Copy gives the indexes 0, 3, 4.
        if (separator < proposed.size())
            shown.push_back({separator, {}, true});
        separator = proposed.size();
        shown.push_back({i, context_label(action), false});
    }
    return shown;
}

}  // namespace veska::webview
