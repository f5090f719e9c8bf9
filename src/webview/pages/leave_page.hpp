#pragma once
// What the browser asks when a page wants to be asked before it is left (beforeunload). The
// page's own text is never shown: a page could use it to make the question look like the
// browser's own, as other browsers also show a fixed text of theirs.

#include <string_view>

namespace veska::webview {

inline constexpr std::string_view kLeaveQuestion = "Diese Seite verlassen?";
inline constexpr std::string_view kLeaveDetail =
    "Eingaben auf dieser Seite werden möglicherweise nicht gespeichert.";
inline constexpr std::string_view kLeave = "Verlassen";
inline constexpr std::string_view kStay = "Bleiben";

}  // namespace veska::webview
