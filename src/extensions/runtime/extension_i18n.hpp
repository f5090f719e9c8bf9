#pragma once
// chrome.i18n's data for one extension: its messages from _locales, looked up from the user's
// language down to the manifest's default_locale (de_DE, then de, then the default), each
// message with its named placeholders ($name$) already replaced by their content, so that only
// the numbered substitutions ($1 ... $9) and "$$" are left for the call itself.

#include <string>
#include <string_view>
#include <vector>

#include "extensions/unpacked/extension_files.hpp"

namespace veska::extensions {

// The locale folders to look in, most wanted first: for each of the user's language names (as
// the system gives them: "de_DE.UTF-8", "de_DE", "de", "C"), the name with its region and then
// without, then the default locale; each once, without encodings, modifiers and "C"/"POSIX".
std::vector<std::string> locale_chain(const std::vector<std::string>& user_languages,
                                      std::string_view default_locale);

// The language getUILanguage gives ("de-DE"; "en-US" when the system names none).
std::string ui_language(const std::vector<std::string>& user_languages);

// One message of messages.json ({"message": ..., "placeholders": {...}}, as JSON text) with its
// named placeholders replaced, names ignoring case; a name without a placeholder stays as it is.
std::string expand_placeholders(std::string_view entry_json);

// The numbered substitutions of one call: $1 ... $9 by the given texts (missing ones: nothing),
// "$$" by "$". The same rule runs in the extension's script.
std::string substitute(std::string_view message, const std::vector<std::string>& arguments);

// The messages of the folder as one JSON object {lower-case name: message}, the chain's first
// locale winning, with Chromium's predefined @@ messages added. "{}" without _locales.
std::string messages_table(ExtensionFolder& folder, const std::vector<std::string>& chain,
                           std::string_view extension_id);

}  // namespace veska::extensions
