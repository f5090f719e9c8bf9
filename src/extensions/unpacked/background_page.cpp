/*
 * Builds the text an extension's views start from: the HTML page that loads the background's
 * files, and the scripts that hand the extension's data to its interfaces. The three script
 * functions all gather the common values through api_data and let api_call write them as the
 * argument of one function call. Nothing is kept between calls, so each result depends on its
 * arguments alone.
 */
#include "extensions/unpacked/background_page.hpp"

#include <nlohmann/json.hpp>

#include "extensions/unpacked/extension_api_script.hpp"
#include "extensions/unpacked/extension_resources.hpp"

namespace veska::extensions {

namespace {

// Leaves the single quote as it is, so the result fits only between double quotes: a&"b becomes
// a&amp;&quot;b.
std::string attribute(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// A page background must hold at least one file, since front() of an empty list is undefined;
// read_manifest pushes the file whenever it sets that kind.
std::string background_path(const Background& background) {
    switch (background.kind) {
        case Background::Kind::None:
            return {};
        case Background::Kind::Page:
            return background.files.front();
        case Background::Kind::ServiceWorker:
        case Background::Kind::Scripts:
            break;
    }
    return std::string(kGeneratedBackgroundPage);
}

std::string generated_background_page(const Background& background) {
    // Script elements of the parser run in their order, each after the one before.
    std::string page = "<!doctype html>\n<meta charset=\"utf-8\">\n";
    // Module scripts are deferred, yet still run in document order, so the files keep their order
    // either way.
    const char* type = background.module ? " type=\"module\"" : "";
    // With an empty id, cutting the scheme and "://" leaves an address that resolves against the
    // page's own origin.
    for (const auto& file : background.files) {
        // A path of the folder's root: "/" + the percent-encoded path.
        const auto url = extension_url("", file).substr(kExtensionScheme.size() + 3);
        page += std::string("<script") + type + " src=\"" + attribute(url) + "\"></script>\n";
    }
    return page;
}

namespace {

// With the replace handler, invalid UTF-8 in a value becomes U+FFFD, where the default handler
// would throw.
std::string api_call(nlohmann::json data) {
    using nlohmann::json;
    // ensure_ascii: U+2028 and friends stay escapes, the text plain ASCII.
    return std::string(resources::extension_api_script()) + "(" +
           data.dump(-1, ' ', true, json::error_handler_t::replace) + ");\n";
}

nlohmann::json api_data(const Manifest& manifest, const ApiData& api, const char* context) {
    using nlohmann::json;
    // Parsing without exceptions gives a discarded value for bad text, which is no object and so
    // becomes an empty table below. The manifest has no such fallback: its text must be JSON, as
    // read_manifest writes it.
    auto messages = json::parse(api.messages, nullptr, false);
    return {
        {"id", manifest.id},
        {"manifest", json::parse(manifest.text, nullptr, false)},
        {"context", context},
        {"bridge", api.bridge},
        {"messages", messages.is_object() ? messages : json::object()},
        {"uiLanguage", api.ui_language},
    };
}

}  // namespace

std::string content_api_script(const Manifest& manifest, const ApiData& api) {
    return api_call(api_data(manifest, api, "content"));
}

std::string page_api_script(const Manifest& manifest, const ApiData& api) {
    return api_call(api_data(manifest, api, "page"));
}

std::string background_script(const Manifest& manifest, const Launch& launch, const ApiData& api) {
    using nlohmann::json;
    // Startup is what remains when no other reason matches, so a reason added to the enum needs
    // its own branch here.
    const char* reason = launch.reason == Launch::Reason::Install   ? "install"
                         : launch.reason == Launch::Reason::Update  ? "update"
                         : launch.reason == Launch::Reason::Restart ? "restart"
                                                                    : "startup";
    json data = api_data(manifest, api, "background");
    // update() overwrites keys that are already there, so these names must stay apart from those
    // of api_data. The worker's path is read only for a service worker, as other kinds may have no
    // files.
    data.update(json{
        {"launch", reason},
        {"previousVersion", launch.previous_version},
        {"worker", manifest.background.kind == Background::Kind::ServiceWorker},
        {"workerPath", manifest.background.kind == Background::Kind::ServiceWorker
                           ? manifest.background.files.front()
                           : std::string()},
        {"module", manifest.background.module},
    });
    return api_call(std::move(data));
}

}  // namespace veska::extensions
