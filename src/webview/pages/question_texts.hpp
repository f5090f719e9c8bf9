#pragma once
// The words of the questions a tab asks over its page where the engine leaves them to the
// browser: a page's own script dialogs (alert, confirm, prompt) and the download gate's question
// (webview/behaviour/download_gate.hpp). The page's own text is shown as plain text.

#include <string_view>

namespace veska::webview {

inline constexpr std::string_view kDialogOk = "OK";
inline constexpr std::string_view kDialogCancel = "Abbrechen";

inline constexpr std::string_view kDownloadQuestion =
    "Diese Seite möchte mehrere Dateien herunterladen.";
inline constexpr std::string_view kAllowDownloads = "Zulassen";
inline constexpr std::string_view kBlockDownloads = "Blockieren";

// How long a question's buttons take no clicks after it appears, so that a click the page asked
// for just before cannot land on them.
inline constexpr unsigned kQuestionArmMs = 500;

}  // namespace veska::webview
