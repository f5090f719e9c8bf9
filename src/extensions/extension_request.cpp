#include "extensions/extension_request.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "files/utf8_path.hpp"
#include "url/url.hpp"
#include "webview/json_string.hpp"

namespace veska::extensions {

namespace {

constexpr std::string_view kInstallWord = "install";
constexpr std::string_view kPickerTitle =
    "Vertrauenswürdige Erweiterung mit manifest.json auswählen";
constexpr std::string_view kRefresh = "ext";
constexpr std::string_view kItemsPrefix = "items 0 ";
constexpr std::string_view kManifestMissing = "notice 0 manifest.json fehlt";
constexpr std::string_view kInstallFailed = "notice 0 Installation fehlgeschlagen";

// The extension list as the page reads it: compact JSON [[name,id],...], escaped as page calls
// are; an extension the engine cannot fully run has a third text, the line that says what is
// missing. Names come from folders on disk: bytes that are not UTF-8 become U+FFFD.
class ItemList {
  public:
    ItemList() : text_(kItemsPrefix) { text_ += '['; }

    void add(std::string_view name, std::string_view id, std::string_view unsupported) {
        text_ += empty_ ? "[" : ",[";
        empty_ = false;
        append_text(name);
        text_ += ',';
        append_text(id);
        if (!unsupported.empty()) {
            text_ += ',';
            append_text(unsupported);
        }
        text_ += ']';
    }

    // The "items" host event.
    std::string event() && {
        text_ += ']';
        return std::move(text_);
    }

  private:
    void append_text(std::string_view text) {
        if (url::is_valid_utf8(text)) {
            webview::append_json_string(text_, text);
            return;
        }
        std::string repaired;
        url::append_utf8_repaired(repaired, text);
        webview::append_json_string(text_, repaired);
    }

    std::string text_;
    bool empty_ = true;
};

// The listing's completion: reports every extension, or removes the one with the given id and
// leaves the report to the refresh that the removal posts.
struct ListingDone {
    platform::EventProxy proxy;
    std::string remove_id;

    void operator()(Status /*result*/,
                    const std::shared_ptr<webview::BrowserExtensionList>& list) const {
        ItemList items;
        if (!list) {
            proxy.post(std::move(items).event());
            return;
        }
        const auto count = list->count();
        if (!count)
            return;
        for (std::uint32_t index = 0; index < *count; ++index) {
            auto extension = list->at(index);
            if (!extension || !*extension)
                return;
            auto id = (*extension)->id();
            if (!id)
                return;
            auto name = (*extension)->name();
            if (!name)
                return;
            if (*id == remove_id) {
                // The refresh comes whatever the removal's result: the page then shows the list
                // as it really is.
                ignore((*extension)->remove([proxy = proxy](Status) {
                    proxy.post(std::string(kRefresh));
                }));
                return;
            }
            // The line is a hint: when it cannot be read, the extension is listed without it.
            auto unsupported = (*extension)->unsupported();
            items.add(*name, *id, unsupported ? *unsupported : std::string());
        }
        proxy.post(std::move(items).event());
    }
};

Status list_extensions(webview::Profile& profile, std::string remove_id,
                       const platform::EventProxy& proxy) {
    ListingDone done{proxy.clone(), std::move(remove_id)};
    return profile.get_browser_extensions(
        [done = std::move(done)](Status result,
                                 std::shared_ptr<webview::BrowserExtensionList> list) {
            done(result, list);
        });
}

// A manifest.json that exists and is no directory, following links.
bool has_manifest(const std::string& folder) {
    std::error_code error;
    const auto status =
        std::filesystem::status(files::path_from_utf8(folder) / "manifest.json", error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

Status install_extension(webview::Profile& profile, const platform::EventProxy& proxy,
                         platform::Desktop& desktop) {
    const auto folder = desktop.pick_folder(kPickerTitle);
    // An empty path names no folder; it is treated like a cancelled choice.
    if (!folder || folder->empty())
        return Status::success();
    if (!has_manifest(*folder)) {
        proxy.post(std::string(kManifestMissing));
        return Status::success();
    }
    return profile.add_browser_extension(
        *folder,
        [proxy = proxy.clone()](Status, std::shared_ptr<webview::BrowserExtension> extension) {
            proxy.post(std::string(extension ? kRefresh : kInstallFailed));
        });
}

}  // namespace

Status handle_extension_request(webview::WebView& view, std::string_view word, std::string rest,
                                const platform::EventProxy& proxy, platform::Desktop& desktop) {
    auto profile = view.profile();
    if (!profile)
        return profile.error();
    if (!*profile)
        return kNotSupported;
    if (word == kInstallWord)
        return install_extension(**profile, proxy, desktop);
    return list_extensions(**profile, std::move(rest), proxy);
}

}  // namespace veska::extensions
