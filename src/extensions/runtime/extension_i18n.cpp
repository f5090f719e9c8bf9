/*
 * Prepares the messages of an extension in the user's language. locale_chain and ui_language both
 * clean the system's language names through locale_name. messages_table walks a chain of locales,
 * passes every entry it finds through expand_placeholders and merges the results into one table
 * under lower-case names. substitute is the later step: it works on a message whose named
 * placeholders are already gone.
 */
#include "extensions/runtime/extension_i18n.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace veska::extensions {

using nlohmann::json;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "de_DE.UTF-8@euro" -> "de_DE"; "" for C, POSIX and names that are no locale folder.
std::string locale_name(std::string_view language) {
    const auto end = language.find_first_of(".@");
    std::string name(language.substr(0, end));
    std::replace(name.begin(), name.end(), '-', '_');
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    // The name becomes a folder name below _locales, so one with a slash or another character
    // outside letters, digits and "_" is turned into the empty name.
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    return plain ? name : std::string();
}

// Ignores the empty name, so that callers can pass on what locale_name gives without a check.
void add_once(std::vector<std::string>& list, std::string name) {
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(std::move(name));
}

}  // namespace

// For "de_AT", "en_US" and "de_DE" with the default "en", the chain is de_AT, de, en_US, en,
// de_DE: the second "de" and the default are already there. The cut is at the first "_", so a name
// of three parts is followed by its language alone.
std::vector<std::string> locale_chain(const std::vector<std::string>& user_languages,
                                      std::string_view default_locale) {
    std::vector<std::string> chain;
    for (const auto& language : user_languages) {
        const auto name = locale_name(language);
        add_once(chain, name);
        if (const auto cut = name.find('_'); cut != std::string::npos)
            add_once(chain, name.substr(0, cut));
    }
    add_once(chain, locale_name(default_locale));
    return chain;
}

// The first name that survives locale_name wins: "C" followed by "de_DE.UTF-8" gives "de-DE".
std::string ui_language(const std::vector<std::string>& user_languages) {
    for (const auto& language : user_languages) {
        auto name = locale_name(language);
        if (name.empty())
            continue;
        std::replace(name.begin(), name.end(), '_', '-');
        return name;
    }
    return "en-US";
}

// With the placeholder "user" whose content is "$1", the message "Hi $USER$, $$5" becomes "Hi $1,
// $$5". Content is copied in without being scanned again, so a name inside it is not expanded and
// the loop always moves forward.
std::string expand_placeholders(std::string_view entry_json) {
    const auto entry = json::parse(entry_json, nullptr, false);
    if (!entry.is_object() || !entry.contains("message") || !entry["message"].is_string())
        return {};
    const auto message = entry["message"].get<std::string>();
    const auto placeholders = entry.find("placeholders");
    if (placeholders == entry.end() || !placeholders->is_object())
        return message;
    std::map<std::string, std::string> content;
    // If two names differ only in case, the first one met stays, as emplace does not overwrite.
    for (const auto& [name, placeholder] : placeholders->items()) {
        if (placeholder.is_object() && placeholder.contains("content") &&
            placeholder["content"].is_string())
            content.emplace(lower(name), placeholder["content"].get<std::string>());
    }
    std::string out;
    std::size_t at = 0;
    while (at < message.size()) {
        const auto open = message.find('$', at);
        if (open == std::string::npos)
            break;
        out.append(message, at, open - at);
        const auto close = message.find('$', open + 1);
        if (close != std::string::npos && close > open + 1) {
            // An unknown name gives up only its opening "$", so its closing one may open the next
            // name: with "user" standing for Bob, "$a$user$" becomes "$aBob".
            const auto found = content.find(lower(message.substr(open + 1, close - open - 1)));
            if (found != content.end()) {
                out += found->second;
                at = close + 1;
                continue;
            }
        }
        // "$$", "$1" and unknown names stay for the call; the scan goes on after this "$", or
        // after both of "$$", so that an escaped "$" never opens a name.
        const bool escaped = open + 1 < message.size() && message[open + 1] == '$';
        out.append(message, open, escaped ? 2 : 1);
        at = open + (escaped ? 2 : 1);
    }
    if (at < message.size())
        out.append(message, at);
    return out;
}

// A single pass, so a "$" inside an argument is never taken for a substitution. "$1 costs $$$2"
// with "Tea" and "5" gives "Tea costs $5". Only one digit is read: "$10" is the first argument
// followed by "0".
std::string substitute(std::string_view message, const std::vector<std::string>& arguments) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // A "$" at the very end has nothing after it to look at and stays as it is.
        if (message[i] != '$' || i + 1 == message.size()) {
            out.push_back(message[i]);
            continue;
        }
        const char next = message[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next >= '1' && next <= '9') {
            const auto index = static_cast<std::size_t>(next - '1');
            if (index < arguments.size())
                out += arguments[index];
            ++i;
        } else {
            // The character after this "$" is not consumed; the next round copies it.
            out.push_back('$');
        }
    }
    return out;
}

std::string messages_table(ExtensionFolder& folder, const std::vector<std::string>& chain,
                           std::string_view extension_id) {
    json table = json::object();
    // The least wanted first, so that each better locale overwrites it.
    for (auto locale = chain.rbegin(); locale != chain.rend(); ++locale) {
        const auto text = folder.read(std::filesystem::path("_locales") / *locale / "messages.json",
                                      kMessagesLimit);
        // A locale without a readable file, or whose file is not a JSON object, is skipped,
        // leaving the messages of the less wanted locales in place.
        const auto file = text ? json::parse(*text, nullptr, false) : json();
        if (!file.is_object())
            continue;
        for (const auto& [name, entry] : file.items()) {
            auto message =
                expand_placeholders(entry.dump(-1, ' ', false, json::error_handler_t::replace));
            if (entry.is_object() && entry.contains("message"))
                table[lower(name)] = std::move(message);
        }
    }
    // The predefined names are set after the merge, so that a message of the same name in the
    // extension's files cannot replace them.
    table["@@extension_id"] = std::string(extension_id);
    table["@@ui_locale"] = chain.empty() ? std::string("en") : chain.front();
    table["@@bidi_dir"] = "ltr";
    table["@@bidi_reversed_dir"] = "rtl";
    table["@@bidi_start_edge"] = "left";
    table["@@bidi_end_edge"] = "right";
    return table.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace veska::extensions
