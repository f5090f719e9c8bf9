/*
 * Keeps the installed extensions of one browser profile acting in its tabs and writes their list
 * to a registry file. The constructor loads that file, and applying an extension builds its bridge
 * and hands its network rules, content scripts and interfaces to the shared WebKit objects;
 * withdrawing it undoes this in an order that respects who points at whom. Backgrounds start on a
 * later turn of the main loop, as does the work behind the public calls, whose results arrive
 * through callbacks. Deferred tasks hold the shared state weakly and look extensions up by id,
 * because entries move inside their vector. A change counts once the registry is saved; if saving
 * fails, the list is put back.
 */
#include "backends/webkitgtk/extensions/extension_profile.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/extension_background.hpp"
#include "backends/webkitgtk/extensions/extension_bridge.hpp"
#include "backends/webkitgtk/extensions/extension_net_request.hpp"
#include "backends/webkitgtk/extensions/extension_scheme.hpp"
#include "backends/webkitgtk/extensions/extension_tabs.hpp"
#include "backends/webkitgtk/extensions/extension_ui.hpp"
#include "backends/webkitgtk/extensions/web_request_hub.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/alarm_store.hpp"
#include "extensions/runtime/dnr_state.hpp"
#include "extensions/runtime/extension_cookies.hpp"
#include "extensions/runtime/extension_i18n.hpp"
#include "extensions/runtime/extension_storage.hpp"
#include "extensions/unpacked/background_page.hpp"
#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_id.hpp"
#include "extensions/unpacked/extension_manifest.hpp"
#include "extensions/unpacked/extension_registry.hpp"
#include "extensions/unpacked/extension_resources.hpp"
#include "extensions/unpacked/extension_support.hpp"

namespace veska::webkitgtk {

using extensions::ContentScript;
using extensions::extension_id_for_path;
using extensions::Manifest;
using extensions::read_manifest;
using extensions::read_registry;
using extensions::RegisteredExtension;
using extensions::registry_path;
using extensions::unsupported_line;
using extensions::unsupported_parts;
using extensions::write_registry;

namespace {

namespace fs = std::filesystem;

// Runs the task on a later turn of the main loop.
void later(std::function<void()> task) {
    // The task moves to the heap because the caller's frame is gone when it runs. GLib frees it
    // through the destroy function, also when the source is dropped before its turn.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source makes the task run once and then triggers the destroy function
            // that deletes it.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A NULL-terminated view of the texts for WebKit, or NULL for none.
class PatternList {
  public:
    // Stores pointers into the given strings without copying them, so the vector must outlive this
    // object and stay unchanged; apply keeps the texts in named locals for that reason.
    explicit PatternList(const std::vector<std::string>& texts) {
        for (const auto& text : texts)
            pointers_.push_back(text.c_str());
        // The terminator is there even without texts, so two texts give three entries and no texts
        // give one.
        pointers_.push_back(nullptr);
    }
    // A size of 1 means nothing but the terminator. NULL then tells WebKit that there is no such
    // list, so an empty allow list does not limit the pages.
    const gchar* const* get() const { return pointers_.size() > 1 ? pointers_.data() : nullptr; }

  private:
    std::vector<const gchar*> pointers_;
};

// Adds the style sheet as a style element once the document has its root; used where WebKit's
// own style-sheet lists cannot say exactly where the sheet applies.
std::string style_injection(const std::string& guard, const std::string& css) {
    // The sheet goes in as a JSON string, never spliced into the script as code.
    const auto text =
        nlohmann::json(css).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return guard +
           "(function (css) {\n"
           "  function add() {\n"
           "    var style = document.createElement('style');\n"
           "    style.textContent = css;\n"
           "    (document.head || document.documentElement).appendChild(style);\n"
           "  }\n"
           "  if (document.documentElement) { add(); return; }\n"
           "  new MutationObserver(function (changes, observer) {\n"
           "    if (!document.documentElement) return;\n"
           "    observer.disconnect();\n"
           "    add();\n"
           "  }).observe(document, {childList: true});\n"
           "})(" +
           text + ");\n";
}

}  // namespace

// Has to be owned by a shared_ptr, because watch_background takes weak_from_this() for its
// deferred restart.
struct ExtensionProfile::State : std::enable_shared_from_this<ExtensionProfile::State> {
    // One entry of the list. It can exist without manifest, bridge and background while its folder
    // is unreadable, so code that uses those checks them first. References and iterators to an
    // entry end when the vector grows or shrinks; callbacks therefore keep the id.
    struct Installed {
        Installed(std::string id_, std::string folder_, std::string name_)
            : id(std::move(id_)), folder(std::move(folder_)), name(std::move(name_)) {}

        std::string id;
        std::string folder;
        std::string name;
        std::string unsupported;  // what the view says it misses
        // The manifest as last applied, without the content scripts' texts; none while the
        // folder cannot be read.
        std::shared_ptr<const Manifest> manifest;
        // One reference is held for each script and sheet. The same pointers are needed to take
        // them out of the manager again, so they are released in withdraw and not before.
        std::vector<WebKitUserScript*> scripts;
        std::vector<WebKitUserStyleSheet*> sheets;
        extensions::ApiData api;
        std::unique_ptr<ExtensionBackground> background;
        // After the background: it goes first, while the background is still there.
        std::unique_ptr<ExtensionBridge> bridge;
        std::vector<gint64> restarts;  // when its background was last started anew
    };

    // The folder this file lies in also holds the extensions' stored data, alarms and dynamic rule
    // files, whose paths are derived from it.
    fs::path registry;
    // The tab views' manager, shared by the extensions; what one of them adds has to be taken out
    // piece by piece.
    GObjectPtr<WebKitUserContentManager> manager;
    GObjectPtr<WebKitWebContext> context;  // none: no backgrounds and no extension pages
    std::unique_ptr<ExtensionUi> ui;       // with a context only
    // With the context; outlives the extensions.
    std::unique_ptr<WebRequestHub> web_requests;
    std::unique_ptr<NetRequestRules> net_request;  // with a context; outlives the bridges
    std::vector<Installed> installed;
    // Shared because attach_tabs hands it out as the tab listener, which may be kept longer than
    // this state.
    std::shared_ptr<ExtensionTabs> tabs = std::make_shared<ExtensionTabs>();

    // Withdrawn by hand, while the manager, the interfaces and the hub still exist: the script and
    // sheet references are raw pointers that no member destructor would release.
    ~State() {
        for (auto& extension : installed)
            withdraw(extension);
    }

    // Content scripts and styles for pages loaded from now on; the background when launch
    // says so (at a start, the backgrounds begin a little later, all at once).
    void apply(Installed& extension, const Manifest& manifest,
               std::optional<extensions::Launch> launch) {
        // Expects an entry that is fresh or withdrawn, with its folder already set, since the
        // messages and network rules are read from there. Applying twice without withdrawing would
        // add the scripts a second time.
        extension.name = manifest.name;
        extension.unsupported = unsupported_line(unsupported_parts(manifest));
        // A script world per extension keeps its variables apart from the page's and from those of
        // other extensions. The bridge, the content scripts and the tab interfaces must all use
        // this same name to meet.
        const std::string world = "veska-extension-" + extension.id;
        extension.api = api_data(extension, manifest);
        extension.bridge = std::make_unique<ExtensionBridge>(
            extension.id, manager.get(), world,
            extensions::storage_path(registry.parent_path(), extension.id));
        // At a start the alarms of the last run go on; an installation or update begins
        // without.
        extension.bridge->grant(manifest,
                                extensions::alarms_path(registry.parent_path(), extension.id),
                                !launch || launch->reason == extensions::Launch::Reason::Startup);
        apply_net_request(extension, manifest);
        const auto api_script = extensions::content_api_script(manifest, extension.api);
        // Each entry of the manifest becomes its own set of WebKit scripts, because frames,
        // patterns and guard can differ from entry to entry.
        for (const auto& script : manifest.content_scripts) {
            const auto frames = script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                  : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
            const auto time = script.run_at == ContentScript::RunAt::DocumentStart
                                  ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                  : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
            // These locals own the strings that the two pattern lists point into, so they must
            // stay in scope until the last script of this entry is created.
            const auto allow_texts = script.target.allow_list();
            const auto block_texts = script.target.block_list();
            const PatternList allow(allow_texts);
            const PatternList block(block_texts);
            // Code put before each script of the entry, for conditions the pattern lists cannot
            // express. It is empty when the lists alone suffice.
            const auto guard = script.target.guard();
            // The interfaces first, at the start, once per document in the world.
            add_script(extension,
                       webkit_user_script_new_for_world((guard + api_script).c_str(), frames,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                        world.c_str(), allow.get(), block.get()));
            for (const auto& file : script.css) {
                // A style sheet cannot carry a guard, as it holds no code. Without a guard WebKit
                // applies it directly; otherwise it goes in as a script that tests the guard and
                // then adds a style element.
                if (guard.empty()) {
                    add_sheet(extension, webkit_user_style_sheet_new(file.text.c_str(), frames,
                                                                     WEBKIT_USER_STYLE_LEVEL_AUTHOR,
                                                                     allow.get(), block.get()));
                } else {
                    add_script(extension, webkit_user_script_new_for_world(
                                              style_injection(guard, file.text).c_str(), frames,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                              world.c_str(), allow.get(), block.get()));
                }
            }
            // Added in the manifest's order and after the interfaces, so a script that runs at
            // document start finds them in place.
            for (const auto& file : script.js) {
                add_script(extension, webkit_user_script_new_for_world((guard + file.text).c_str(),
                                                                       frames, time, world.c_str(),
                                                                       allow.get(), block.get()));
            }
        }
        // WebKit has the script texts by now, so the kept copy drops them to save memory. Code
        // that reads the kept manifest later finds no content scripts in it; they have to be read
        // from the folder again.
        auto kept = std::make_shared<Manifest>(manifest);
        kept->content_scripts.clear();
        extension.manifest = std::move(kept);
        if (ui)
            ui->add(extension.id, extension.name, extension.folder, extension.manifest,
                    extension.api, *extension.bridge);
        // The tabs receive the bridge's plain address here, which is why withdraw removes the
        // extension from them before it destroys the bridge.
        extension.bridge->serve_tabs(tabs);
        tabs->add({extension.id, extension.manifest, extension.folder, world, api_script,
                   extension.bridge.get()});
        // Last, because start reads the manifest, the interface data and the bridge set above.
        // Without a launch, as when loading the registry, the background waits for start_all.
        if (launch)
            start(extension, *launch);
    }

    // The extension's declarativeNetRequest rules, and its background's calls about them.
    void apply_net_request(Installed& extension, const Manifest& manifest) {
        // Without a context there is nothing to filter with, and the bridge gets no handler for
        // these calls.
        if (!net_request)
            return;
        auto folder = extensions::ExtensionFolder::open(extension.folder);
        net_request->add(extension.id,
                         std::make_unique<extensions::dnr::ExtensionRuleState>(
                             extension.id, manifest.text, folder ? &*folder : nullptr,
                             extensions::dnr::rules_path(registry.parent_path(), extension.id)));
        // The rules are captured by plain pointer, which holds because they outlive the bridges.
        // The id is copied, since the entry may move in the vector while the handler lives.
        extension.bridge->set_net_request_handler([rules = net_request.get(), id = extension.id](
                                                      const std::string& operation,
                                                      const std::string& argument,
                                                      std::function<void(std::string)> answer) {
            rules->call(id, operation, argument, std::move(answer));
        });
        // Rules of its static rulesets that cannot apply are said in the view.
        if (const auto left_out = net_request->static_problems(extension.id)) {
            // The line is built again from all parts because the finished text cannot be extended.
            // One rule left out adds "1 Regel von declarativeNetRequest", three add "3 Regeln von
            // declarativeNetRequest".
            auto parts = unsupported_parts(manifest);
            parts.push_back(std::to_string(left_out) + (left_out == 1 ? " Regel" : " Regeln") +
                            " von declarativeNetRequest");
            extension.unsupported = unsupported_line(parts);
        }
    }

    // The user's languages as the system names them, and the extension's messages for them.
    static extensions::ApiData api_data(const Installed& extension, const Manifest& manifest) {
        // GLib's list ends with a NULL entry and runs from the most wanted language to the least;
        // this order is kept, as the message lookup falls back along it.
        std::vector<std::string> languages;
        for (const char* const* name = g_get_language_names(); *name; ++name)
            languages.emplace_back(*name);
        extensions::ApiData api;
        api.bridge = ExtensionBridge::handler_name(extension.id);
        api.ui_language = extensions::ui_language(languages);
        // If the folder cannot be opened, the messages stay empty and the rest of the data is
        // still usable.
        if (auto folder = extensions::ExtensionFolder::open(extension.folder))
            api.messages = extensions::messages_table(
                *folder, extensions::locale_chain(languages, manifest.default_locale),
                extension.id);
        return api;
    }

    // Also serves as a restart: an old background is first detached and destroyed, then a new one
    // is made if the manifest has one. Bridge, storage and scripts stay as they are.
    void start(Installed& extension, const extensions::Launch& launch) {
        // The bridge and the hub must let go of the old background before it is destroyed below,
        // or they would keep pointing at a view that is gone.
        if (extension.bridge)
            extension.bridge->attach(nullptr);
        if (web_requests)
            web_requests->remove_extension(extension.id);
        extension.background.reset();
        // Three cases end here without a background: a profile without a context, a folder that
        // could not be read, and an extension that declares none.
        if (context && extension.manifest &&
            extension.manifest->background.kind != extensions::Background::Kind::None) {
            extension.background = std::make_unique<ExtensionBackground>(
                context.get(), *extension.manifest, launch, extension.api);
            // Set up anew for each background, since the watch belongs to the object that was just
            // created and goes with it.
            watch_background(extension);
            if (extension.bridge)
                extension.bridge->attach(extension.background.get());
            offer_cookies(extension);
            if (web_requests && extension.bridge) {
                web_requests->set_background(extension.id, *extension.manifest,
                                             extension.background->view());
                // The hub is captured by plain pointer and outlives the bridge that owns this
                // handler; the id is a copy because the entry itself can move.
                extension.bridge->set_web_request_handler(
                    [hub = web_requests.get(), id = extension.id](const std::string& operation,
                                                                  const std::string& argument) {
                        return hub->handle(id, operation, argument);
                    });
            }
        }
    }

    // cookies.getAll for a background whose extension asks for the permission.
    void offer_cookies(Installed& extension) {
        // Reads the manifest and the context without checking them, so it may be called only after
        // start has found both present.
        const auto& permissions = extension.manifest->permissions;
        if (!extension.bridge ||
            std::find(permissions.begin(), permissions.end(), "cookies") == permissions.end())
            return;
        // The host permissions go along with the cookie manager, so the bridge knows for which
        // hosts the extension has asked.
        extension.bridge->offer_cookies(
            webkit_website_data_manager_get_cookie_manager(
                webkit_web_context_get_website_data_manager(context.get())),
            extensions::host_permissions(extension.manifest->text));
    }

    // A background whose web process ended unasked runs again, with the same bridge (its
    // alarms and storage go on), a few times a minute at most.
    void watch_background(Installed& extension) {
        // The plain this is enough here, because the state owns the background that calls this
        // function. The restart itself is deferred: start destroys the background, which must not
        // happen inside its own callback. By the next turn the profile may be gone or the
        // extension withdrawn, so both are looked up again.
        extension.background->on_terminated([this, id = extension.id] {
            later([weak = weak_from_this(), id] {
                auto state = weak.lock();
                auto found = state ? state->find(id) : std::vector<Installed>::iterator();
                if (!state || found == state->installed.end() || !found->background ||
                    !background_restart_allowed(*found))
                    return;
                state->start(*found, extensions::Launch{extensions::Launch::Reason::Restart, {}});
            });
        });
    }

    // Not a mere question: a yes is recorded as a restart. The caller therefore asks last, after
    // the other conditions hold.
    static bool background_restart_allowed(Installed& extension) {
        // Both the window and the clock count microseconds, and the monotonic clock does not jump
        // when the system time is set.
        constexpr gint64 kWindow = 60 * G_USEC_PER_SEC;
        constexpr std::size_t kMostRestarts = 3;
        const auto now = g_get_monotonic_time();
        auto& restarts = extension.restarts;
        restarts.erase(std::remove_if(restarts.begin(), restarts.end(),
                                      [&](gint64 at) { return now - at > kWindow; }),
                       restarts.end());
        // With restarts at 0, 10 and 20 seconds, a fourth at 30 seconds is refused and not
        // recorded. At 61 seconds the first has left the window, two remain, and a restart is
        // allowed again.
        if (restarts.size() >= kMostRestarts)
            return false;
        restarts.push_back(now);
        return true;
    }

    // Takes over the reference from the script's creation. The manager holds one of its own, so
    // the stored pointer stays valid until withdraw has used it for the removal.
    void add_script(Installed& extension, WebKitUserScript* script) {
        webkit_user_content_manager_add_script(manager.get(), script);
        extension.scripts.push_back(script);
    }
    void add_sheet(Installed& extension, WebKitUserStyleSheet* sheet) {
        webkit_user_content_manager_add_style_sheet(manager.get(), sheet);
        extension.sheets.push_back(sheet);
    }

    // Pages loaded from now on no longer get the extension's scripts and styles; its
    // background ends now.
    void withdraw(Installed& extension) {
        // Those that hold the extension's bridge or view let go first; then the bridge ends, and
        // then the background it is attached to. Id, folder, name and the restart times stay, so
        // the entry can be applied again. It also runs for entries that were listed but could not
        // be applied.
        if (ui)
            ui->remove(extension.id);
        if (web_requests)
            web_requests->remove_extension(extension.id);
        if (net_request)
            net_request->remove(extension.id, false);
        tabs->remove(extension.id);
        extension.bridge.reset();
        extension.background.reset();
        // Removal needs the pointer, so the reference is released after it. The lists are cleared
        // below so that a second withdrawal does not release anything twice.
        for (auto* script : extension.scripts) {
            webkit_user_content_manager_remove_script(manager.get(), script);
            webkit_user_script_unref(script);
        }
        for (auto* sheet : extension.sheets) {
            webkit_user_content_manager_remove_style_sheet(manager.get(), sheet);
            webkit_user_style_sheet_unref(sheet);
        }
        extension.scripts.clear();
        extension.sheets.clear();
        extension.manifest.reset();
    }

    // Writes the whole list in its order, including entries whose folder is unreadable, so these
    // are not lost by a change to another extension.
    bool save() const {
        std::vector<RegisteredExtension> entries;
        for (const auto& extension : installed)
            entries.push_back({extension.folder, extension.name, extension.id});
        return write_registry(registry, entries);
    }

    void load() {
        for (auto& entry : read_registry(registry)) {
            // A folder that cannot be read now stays listed under its last name and id, without
            // scripts, so that it can still be removed; it acts again once it is readable at a
            // later start.
            auto manifest = read_manifest(entry.folder);
            // The manifest's id wins; without a manifest the id from the registry is used, and an
            // entry that has none gets one derived from its folder's path.
            const auto id = manifest            ? manifest->id
                            : !entry.id.empty() ? entry.id
                                                : extension_id_for_path(entry.folder);
            // Ids must be unique, because everything else finds an extension by its id. Of two
            // entries with the same id the first stays, and the next save leaves out the other.
            if (find(id) != installed.end())
                continue;
            installed.emplace_back(id, entry.folder, entry.name);
            // No launch is given: the constructor loads before the context is set, and start_all
            // begins the backgrounds afterwards.
            if (manifest)
                apply(installed.back(), *manifest, std::nullopt);
        }
    }

    // An extension installed between the constructor and this call already has its background,
    // which must not be started a second time.
    void start_all() {
        for (auto& extension : installed) {
            if (!extension.background)
                start(extension, {});
        }
    }

    // The iterator is valid until the list changes; after an insertion or removal the search has
    // to be repeated.
    std::vector<Installed>::iterator find(std::string_view id) {
        return std::find_if(installed.begin(), installed.end(),
                            [id](const Installed& extension) { return extension.id == id; });
    }

    // A file of an extension at chrome-extension://<id>/<path>: everything to the extension's
    // own background, to any other view only what the extension lets web pages load.
    std::optional<SchemeAnswer> answer(std::string_view id, std::string_view path,
                                       WebKitWebView* view) {
        // An unknown extension, one without a manifest, a refused file and a missing one all give
        // the same empty answer, so the caller cannot tell them apart.
        auto found = find(id);
        if (found == installed.end() || !found->manifest || path.empty())
            return std::nullopt;
        const auto& manifest = *found->manifest;
        // Its own: its background, or one of its pages Veska shows (popup, options).
        const bool own = (found->background && found->background->view() == view) ||
                         (ui && view && ui->shows_page(id, view));
        // A background declared as scripts has no page file of its own, so its page is generated
        // here. One declared as a page is read from the folder like any other file.
        if (own && path == extensions::background_path(manifest.background) &&
            manifest.background.kind != extensions::Background::Kind::Page)
            return SchemeAnswer{extensions::generated_background_page(manifest.background),
                                "text/html", false};
        if (!own) {
            // The view's current address decides, since a manifest can open files to certain sites
            // only. A view that has loaded nothing yet has a NULL address, which must not reach
            // the string conversion.
            const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
            if (!extensions::web_accessible(manifest.web_accessible, path, page ? page : ""))
                return std::nullopt;
        }
        // The folder is opened for each request, so changed files are served as they are now.
        // Reading is bounded by the content limit.
        auto folder = extensions::ExtensionFolder::open(found->folder);
        auto body =
            folder ? folder->read(std::string(path), extensions::kContentLimit) : std::nullopt;
        if (!body)
            return std::nullopt;
        return SchemeAnswer{std::move(*body), std::string(extensions::content_type(path)), !own};
    }

    // Installs the folder, or installs it anew in its place when it is installed already.
    Expected<std::string> add(const std::string& folder);
    Status remove(const std::string& id);
};

namespace {

// One installed extension as the list reports it; it outlives neither the profile's data nor
// its own removal in any harmful way: removing twice fails.
class ProfileExtension : public webview::BrowserExtension {
  public:
    // Name and missing parts are copies from the time of listing and do not follow a later update.
    // The weak reference keeps a held item from prolonging the profile's life.
    ProfileExtension(std::weak_ptr<ExtensionProfile::State> state, std::string id, std::string name,
                     std::string unsupported)
        : state_(std::move(state)),
          id_(std::move(id)),
          name_(std::move(name)),
          unsupported_(std::move(unsupported)) {}

    Expected<std::string> id() override { return id_; }
    Expected<std::string> name() override { return name_; }
    Expected<std::string> unsupported() override { return unsupported_; }
    Status remove(std::function<void(Status)> done) override {
        // When the profile is gone already, the error is returned and done is not called.
        // Otherwise success means that the removal is queued, and done gets its result.
        if (state_.expired())
            return kInvalidState;
        // The profile can end before this turn comes, so it is checked again; the local shared
        // pointer then keeps it alive until done has returned.
        later([state = state_, id = id_, done = std::move(done)] {
            auto alive = state.lock();
            done(alive ? alive->remove(id) : Status(kInvalidState));
        });
        return {};
    }

  private:
    std::weak_ptr<ExtensionProfile::State> state_;
    std::string id_;
    std::string name_;
    std::string unsupported_;
};

// A fixed picture of the extensions at the time of the request; installing or removing afterwards
// does not change its count or indices.
class ProfileExtensionList : public webview::BrowserExtensionList {
  public:
    explicit ProfileExtensionList(std::vector<std::shared_ptr<webview::BrowserExtension>> items)
        : items_(std::move(items)) {}
    Expected<std::uint32_t> count() override { return static_cast<std::uint32_t>(items_.size()); }
    Expected<std::shared_ptr<webview::BrowserExtension>> at(std::uint32_t index) override {
        if (index >= items_.size())
            return kFailed;
        return items_[index];
    }

  private:
    std::vector<std::shared_ptr<webview::BrowserExtension>> items_;
};

}  // namespace

Expected<std::string> ExtensionProfile::State::add(const std::string& folder) {
    std::error_code error;
    // Links and relative parts are resolved first, so the registry holds an absolute path that
    // does not depend on the working directory. A path that does not exist fails here, a plain
    // file in the next test.
    const auto resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error))
        return kFailed;
    // Read before anything is touched: a folder with a broken manifest leaves an installed version
    // acting as before.
    auto manifest = read_manifest(resolved);
    if (!manifest)
        return manifest.error();
    const auto path = resolved.string();
    const auto id = manifest->id;

    // The same id: the same folder read anew, or the same keyed extension from another folder,
    // which takes the place of the first as in Chromium.
    auto previous = find(id);
    // What is needed to put the former entry back if the registry cannot be saved.
    struct Replaced {
        std::string folder, name;
    };
    std::optional<Replaced> replaced;
    if (previous != installed.end()) {
        // The old version has to be taken before withdraw, which drops the manifest it comes from.
        extensions::Launch launch{extensions::Launch::Reason::Update,
                                  previous->manifest ? previous->manifest->version : ""};
        withdraw(*previous);
        // Scripts it registered go with its update, as in Chromium.
        tabs->forget_scripts(id);
        replaced = Replaced{previous->folder, previous->name};
        // Set before apply, which reads messages and rules from the entry's folder. The entry
        // keeps its place in the list.
        previous->folder = path;
        apply(*previous, *manifest, launch);
    } else {
        installed.emplace_back(id, path, manifest->name);
        apply(installed.back(), *manifest,
              extensions::Launch{extensions::Launch::Reason::Install, {}});
    }
    if (save())
        return id;
    // Not written down, not installed: what is listed must also come back at the next start.
    auto current = find(id);
    // The new version is already acting, so it is withdrawn in both cases. A replaced entry then
    // gets its old name and folder and is applied from that folder; a new one leaves the list.
    withdraw(*current);
    if (replaced) {
        current->name = replaced->name;
        current->folder = replaced->folder;
        if (auto old = read_manifest(current->folder))
            apply(*current, *old, extensions::Launch{});
    } else {
        installed.erase(current);
    }
    return kFailed;
}

// The id must not refer into the list entry itself, because it is still used after that entry has
// been erased.
Status ExtensionProfile::State::remove(const std::string& id) {
    auto found = find(id);
    if (found == installed.end())
        return kFailed;
    // Kept as a number, since erasing makes the iterator invalid. Removing B from A, B, C notes 1,
    // and a failed save inserts it at 1 again, which restores the order.
    const auto position = found - installed.begin();
    Installed kept(found->id, found->folder, found->name);
    kept.unsupported = found->unsupported;
    // Must come before the erase, as the entry alone knows which scripts to take out of the
    // manager. The entry must also be gone before save, which writes whatever the list holds.
    withdraw(*found);
    installed.erase(found);
    if (save()) {
        // Its stored data goes with it.
        std::error_code error;
        // Deleted only after the registry has been saved, because an extension that stays
        // installed still needs its data. Errors are ignored: a file that was not there is no
        // failure.
        fs::remove(extensions::storage_path(registry.parent_path(), id), error);
        fs::remove(extensions::alarms_path(registry.parent_path(), id), error);
        fs::remove(extensions::dnr::rules_path(registry.parent_path(), id), error);
        tabs->forget_scripts(id);
        return {};
    }
    // The registry still names it, so it stays installed and acting.
    auto restored = installed.insert(installed.begin() + position, std::move(kept));
    if (auto manifest = read_manifest(restored->folder))
        apply(*restored, *manifest, extensions::Launch{});
    return kFailed;
}

ExtensionProfile::ExtensionProfile(std::string web_data_folder,
                                   WebKitUserContentManager* tab_content_manager,
                                   WebKitWebContext* tab_context)
    : state_(std::make_shared<State>()) {
    state_->registry = registry_path(web_data_folder);
    // Takes a reference of its own, so the manager is still there when the destructor removes the
    // scripts.
    state_->manager = GObjectPtr<WebKitUserContentManager>(tab_content_manager, add_ref);
    // Has to exist before load, because applying an extension registers its rules and skips them
    // when this object is missing.
    if (tab_context)
        state_->net_request = std::make_unique<NetRequestRules>(
            tab_context, tab_content_manager, state_->registry.parent_path().string());
    state_->tabs->serve(tab_content_manager, state_->registry.parent_path());
    state_->load();
    if (!tab_context)
        return;
    state_->context = GObjectPtr<WebKitWebContext>(tab_context, add_ref);
    // The callback holds the state weakly, as the state owns this object and a strong reference
    // would keep both alive forever. It looks the background up on each call, since a restart
    // replaces its view.
    state_->ui = std::make_unique<ExtensionUi>(
        tab_context, [weak = std::weak_ptr<State>(state_)](std::string_view id) -> WebKitWebView* {
            auto state = weak.lock();
            if (!state)
                return nullptr;
            auto found = state->find(id);
            return found != state->installed.end() && found->background ? found->background->view()
                                                                        : nullptr;
        });
    // What was installed before the context came acts in the browser too.
    for (auto& extension : state_->installed) {
        // The interfaces did not exist during load, so apply skipped them there. Entries with an
        // unreadable folder have no manifest or bridge and are left out.
        if (extension.manifest && extension.bridge)
            state_->ui->add(extension.id, extension.name, extension.folder, extension.manifest,
                            extension.api, *extension.bridge);
    }
    state_->web_requests = std::make_unique<WebRequestHub>(tab_context);
    // webRequest's tabId is the tab interfaces' id.
    state_->web_requests->name_tabs([tabs = std::weak_ptr<ExtensionTabs>(state_->tabs)](
                                        WebKitWebView* view) -> std::optional<long long> {
        auto shared = tabs.lock();
        const auto id = shared ? shared->tab_of_view(view) : std::nullopt;
        return id ? std::optional<long long>(*id) : std::nullopt;
    });
    // The context can outlive this profile, so the handler must not own the state; once the state
    // is gone, requests get no answer from it.
    register_extension_scheme(
        tab_context,
        [weak = std::weak_ptr<State>(state_)](std::string_view id, std::string_view path,
                                              WebKitWebView* view) -> std::optional<SchemeAnswer> {
            auto state = weak.lock();
            return state ? state->answer(id, path, view) : std::nullopt;
        });
    // Not inside the context's own setup, which is what makes this profile.
    later([weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock())
            state->start_all();
    });
}

// Dropping the state withdraws the extensions, unless a task is holding it for the length of its
// turn.
ExtensionProfile::~ExtensionProfile() = default;

// NULL for a profile without a tab context. The object belongs to the profile and must not be used
// after it.
ExtensionUi* ExtensionProfile::ui() const {
    return state_->ui.get();
}

std::shared_ptr<webview::TabListener> ExtensionProfile::attach_tabs(
    std::weak_ptr<webview::TabHost> host) {
    state_->tabs->attach(std::move(host));
    return state_->tabs;
}

Status ExtensionProfile::get_browser_extensions(
    std::function<void(Status, std::shared_ptr<webview::BrowserExtensionList>)> done) {
    // The return value says only that the request was queued. done is called once from the main
    // loop, with an error and no list when the profile has ended by then.
    later([weak = std::weak_ptr<State>(state_), done = std::move(done)] {
        auto state = weak.lock();
        if (!state) {
            done(kInvalidState, nullptr);
            return;
        }
        // The page lists the extensions anew: it hears their actions again with them.
        if (state->ui)
            state->ui->post_all();
        std::vector<std::shared_ptr<webview::BrowserExtension>> items;
        for (const auto& extension : state->installed)
            items.push_back(std::make_shared<ProfileExtension>(weak, extension.id, extension.name,
                                                               extension.unsupported));
        done({}, std::make_shared<ProfileExtensionList>(std::move(items)));
    });
    return {};
}

Status ExtensionProfile::add_browser_extension(
    std::string_view folder,
    std::function<void(Status, std::shared_ptr<webview::BrowserExtension>)> done) {
    // The folder is copied, because the caller's text need not exist any more when the task runs.
    later([weak = std::weak_ptr<State>(state_), folder = std::string(folder),
           done = std::move(done)] {
        auto state = weak.lock();
        if (!state) {
            done(kInvalidState, nullptr);
            return;
        }
        auto id = state->add(folder);
        if (!id) {
            done(id.error(), nullptr);
            return;
        }
        // The search cannot miss, since add has just returned the id of an entry in the list. The
        // reference is read before done runs, which matters because done could change the list.
        const auto& added = *state->find(*id);
        done({}, std::make_shared<ProfileExtension>(weak, added.id, added.name, added.unsupported));
    });
    return {};
}

}  // namespace veska::webkitgtk
