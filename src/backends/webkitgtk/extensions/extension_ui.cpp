/*
 * Keeps a record for each applied extension and carries traffic between the extensions and the
 * host. Calls come in through the bridge hook to answer(), which changes the record's action or
 * menus and posts events through proxy_; clicks come from the host and end in an open page or a
 * call into the background view. extensions_ and order_ must hold the same ids, since the loops
 * over order_ look each one up with at(). Callbacks reach the object through self_, so they may
 * outlive it.
 */
#include "backends/webkitgtk/extensions/extension_ui.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/extension_bridge.hpp"
#include "backends/webkitgtk/extensions/extension_page_view.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/unpacked/extension_files.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using nlohmann::json;

namespace {

// An icon is drawn at most 32 pixels; a larger file is not one.
constexpr std::size_t kIconLimit = 1024 * 1024;

// Invalid UTF-8 is replaced with U+FFFD here, where the default handler would throw. The -1 keeps
// the text on one line.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

ExtensionUi::ExtensionUi(WebKitWebContext* context, Backgrounds backgrounds)
    : context_(context, add_ref),
      backgrounds_(std::move(backgrounds)),
      self_(std::make_shared<ExtensionUi*>(this)) {}

ExtensionUi::~ExtensionUi() {
    *self_ = nullptr;
    // The cell is already null, so a close callback that runs while the page is torn down finds no
    // object and returns.
    page_.reset();
}

void ExtensionUi::add(const std::string& id, const std::string& name, const std::string& folder,
                      std::shared_ptr<const extensions::Manifest> manifest,
                      const extensions::ApiData& api, ExtensionBridge& bridge) {
    // Applying an id again starts from nothing. Without this, emplace would keep the old record
    // and order_ would list the id twice.
    remove(id);
    Extension extension{
        name, folder, manifest, api, &bridge, extensions::ActionState(manifest->text, name), {}};
    if (!extension.action.default_icon().empty())
        extension.action.set_icon(read_icon(extension, extension.action.default_icon()));
    auto& added = extensions_.emplace(id, std::move(extension)).first->second;
    order_.push_back(id);
    // The hook holds a weak link and its own copy of the id, so a bridge that outlives this object
    // gets nullopt from it.
    bridge.set_hook(
        [self = std::weak_ptr<ExtensionUi*>(self_), id](std::string_view text, bool content) {
            auto ui = self.lock();
            return ui && *ui ? (*ui)->answer(id, text, content) : std::nullopt;
        });
    if (added.action.present())
        post_action(id, added);
}

void ExtensionUi::remove(const std::string& id) {
    // The page was built from this record's manifest, API data and bridge, so it closes before the
    // record is erased.
    if (page_owner_ == id)
        close_page();
    const auto found = extensions_.find(id);
    if (found == extensions_.end())
        return;
    if (found->second.bridge)
        found->second.bridge->set_hook({});
    extensions_.erase(found);
    std::erase(order_, id);
}

void ExtensionUi::post_all() {
    for (const auto& id : order_) {
        const auto& extension = extensions_.at(id);
        if (extension.action.present())
            post_action(id, extension);
    }
}

void ExtensionUi::post_action(const std::string& id, const Extension& extension) {
    proxy_.post("actionstate 0 " + extension.action.page_json(id));
}

std::string ExtensionUi::read_icon(const Extension& extension, const std::string& path) const {
    auto folder = extensions::ExtensionFolder::open(extension.folder);
    auto bytes = folder ? folder->read(path, kIconLimit) : std::nullopt;
    // The page draws only PNG images.
    if (!bytes || bytes->size() < 8 || bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {};
    g_autofree char* base64 =
        g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
    return std::string("data:image/png;base64,") + base64;
}

std::optional<std::string> ExtensionUi::answer(const std::string& id, std::string_view text,
                                               bool content) {
    const auto request = json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string())
        return std::nullopt;
    const auto kind = request["kind"].get<std::string>();
    // This comes before the content check, so a content script's requests of other kinds get
    // nullopt, not an error.
    if (kind != "action" && kind != "menus" && kind != "options")
        return std::nullopt;
    const auto found = extensions_.find(id);
    // Content scripts have none of these interfaces, as in Chromium.
    if (content || found == extensions_.end())
        return answer_error("Invalid request.");
    auto& extension = found->second;
    if (kind == "options") {
        if (extension.action.options().empty())
            return answer_error("Could not create an options page.");
        // The answer goes back at once and does not wait for the page, which opens when the host
        // calls open_options.
        proxy_.post("extoptions 0 " + id);
        return answer_value("null");
    }
    const auto operation = request.value("operation", std::string());
    const auto argument = request.contains("argument") ? dump(request["argument"]) : "null";
    if (kind == "menus") {
        const auto result = extension.menus.apply(operation, argument);
        return result.error.empty() ? answer_value(result.value) : answer_error(result.error);
    }
    auto result = extension.action.apply(operation, argument);
    // The action state yields only a path; the file is read here. If it is no usable PNG, the call
    // fails before set_icon and before any event.
    if (!result.icon_path.empty()) {
        auto icon = read_icon(extension, result.icon_path);
        if (icon.empty())
            return answer_error("Veska reads an action's icon only as a PNG file.");
        extension.action.set_icon(std::move(icon));
        result.changed = true;
    }
    if (result.changed)
        post_action(id, extension);
    return result.error.empty() ? answer_value(result.value) : answer_error(result.error);
}

// Runs a global function of the background view with text as its argument and ignores the result.
// With no background view the call is dropped, not queued.
void ExtensionUi::call_background(const std::string& id, const char* function,
                                  const std::string& text) {
    WebKitWebView* background = backgrounds_ ? backgrounds_(id) : nullptr;
    if (!background)
        return;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    // The JSON travels as a named argument and is not spliced into the script, so quotes in it
    // need no escaping.
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(text.c_str()));
    // For __veskaMenu the body reads: return typeof __veskaMenu === 'function' ? __veskaMenu(text)
    // : null; so a background that does not define it yields null and not a ReferenceError.
    const auto body = std::string("return typeof ") + function + " === 'function' ? " + function +
                      "(text) : null;";
    webkit_web_view_call_async_javascript_function(background, body.c_str(), -1,
                                                   g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
}

Status ExtensionUi::open_page(const std::string& id, int kind, const std::string& path,
                              MainWindow& window, const webview::Rect& anchor) {
    const auto found = extensions_.find(id);
    if (found == extensions_.end() || !found->second.bridge || !found->second.manifest)
        return kFailed;
    // Whichever extension's page is open goes first, without an actionclosed event. The kFailed
    // return above leaves it open.
    close_page();
    auto& extension = found->second;
    page_owner_ = id;
    // kind is an int in the header because ExtensionPageView is only declared there, so its nested
    // enum cannot be named.
    page_ = std::make_unique<ExtensionPageView>(static_cast<ExtensionPageView::Kind>(kind),
                                                context_.get(), *extension.manifest, extension.api,
                                                *extension.bridge, path, window, anchor,
                                                [self = std::weak_ptr<ExtensionUi*>(self_), id] {
                                                    auto ui = self.lock();
                                                    // A late callback from a page that another
                                                    // extension's page has replaced must not close the
                                                    // new one.
                                                    if (!ui || !*ui || (*ui)->page_owner_ != id)
                                                        return;
                                                    (*ui)->close_page();
                                                    (*ui)->proxy_.post("actionclosed 0 " + id);
                                                });
    if (kind == static_cast<int>(ExtensionPageView::Kind::Popup))
        proxy_.post("actionopen 0 " + id);
    return {};
}

Status ExtensionUi::click_action(const std::string& id, MainWindow& window,
                                 const webview::Rect& anchor, const std::string& tab) {
    const auto found = extensions_.find(id);
    if (found == extensions_.end() || !found->second.action.present())
        return kFailed;
    const auto& action = found->second.action;
    if (!action.enabled())
        return {};
    if (!action.popup().empty())
        return open_page(id, static_cast<int>(ExtensionPageView::Kind::Popup), action.popup(),
                         window, anchor);
    // tab is already JSON text, and parsing it first nests it as an object. With {"id":3} the
    // background gets {"tab":{"id":3}} and not a quoted string.
    call_background(id, "__veskaAction", dump(json{{"tab", json::parse(tab, nullptr, false)}}));
    return {};
}

Status ExtensionUi::open_options(const std::string& id, MainWindow& window,
                                 const webview::Rect& room) {
    const auto found = extensions_.find(id);
    if (found == extensions_.end() || found->second.action.options().empty())
        return kFailed;
    return open_page(id, static_cast<int>(ExtensionPageView::Kind::Options),
                     found->second.action.options(), window, room);
}

void ExtensionUi::close_page() {
    // Clearing the owner first makes the page's own callback, should it run during reset(), fail
    // its owner test, so no actionclosed is posted.
    page_owner_.clear();
    page_.reset();
}

bool ExtensionUi::shows_page(std::string_view id, WebKitWebView* view) const {
    return page_ && page_owner_ == id && page_->view() == view;
}

std::vector<ExtensionUi::MenuGroup> ExtensionUi::menu(
    const extensions::MenuContext& context) const {
    std::vector<MenuGroup> groups;
    // order_ keeps the groups in the order of add(); the map would sort them by id.
    for (const auto& id : order_) {
        const auto& extension = extensions_.at(id);
        auto items = extension.menus.shown(context);
        if (!items.empty())
            groups.push_back({id, extension.name, std::move(items)});
    }
    return groups;
}

void ExtensionUi::menu_clicked(const std::string& id, const std::string& item,
                               const extensions::MenuContext& context, const std::string& tab) {
    const auto found = extensions_.find(id);
    if (found == extensions_.end())
        return;
    // Without info there is no click to report, and the background hears nothing.
    const auto info = found->second.menus.click(item, context);
    if (!info)
        return;
    call_background(id, "__veskaMenu",
                    dump(json{{"info", json::parse(*info, nullptr, false)},
                              {"tab", json::parse(tab, nullptr, false)}}));
}

}  // namespace veska::webkitgtk
