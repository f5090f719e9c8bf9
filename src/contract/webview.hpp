#pragma once
// The web-view contract: what the host needs of a web-view component. The portable host decides,
// an implementation (WebKitGTK in src/platform/gtk, the recording fake in tests/fake) only does.
// Every call returns a value; nothing throws across this boundary. Asynchronous completions and
// event handlers run later on the UI thread, never inside the call that started them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/event_loop.hpp"
#include "contract/extension_tabs.hpp"
#include "contract/status.hpp"

namespace veska::webview {

// Logical pixels.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;  // 0 or 255 only
    friend bool operator==(const Color&, const Color&) = default;
};

enum class MemoryLevel { Normal = 0, Low = 1 };

// The blocker flag: one boolean shared by the host state and every request filter. Only the
// dispatcher writes it. Watchers let an implementation forward changes to where requests are
// decided (on WebKitGTK, the web processes).
class BlockerFlag {
  public:
    explicit BlockerFlag(bool on) : on_(on) {}
    bool on() const { return on_; }
    void set(bool on) {
        on_ = on;
        for (const auto& watcher : watchers_)
            watcher(on);
    }
    void watch(std::function<void(bool)> watcher) { watchers_.push_back(std::move(watcher)); }

  private:
    bool on_;
    std::vector<std::function<void(bool)>> watchers_;
};

// A browser environment shared by views created with it. Opaque to the host.
class Environment {
  public:
    virtual ~Environment() = default;
};

// What a web context is for: the UI web view alone, or every tab web view and the hidden
// extension view (sandboxed, with request blocking and the extension profile).
enum class ContextKind { Ui, Tabs };

// What a web view is for. The chrome shows the UI page and alone takes its messages; tab web
// views show sites; the hidden extension view only reaches the extension profile.
enum class ViewRole { Chrome, Tab, ExtensionHost };

// The chrome lives in the UI context, the two others in the tab context; a view whose role does
// not fit its context is not made (it would be a tab without sandbox and filter, or a chrome
// beside sites).
constexpr bool role_fits(ViewRole role, ContextKind kind) {
    return (role == ViewRole::Chrome) == (kind == ContextKind::Ui);
}

// The holder of one user-data folder.
class WebContext {
  public:
    virtual ~WebContext() = default;
    virtual const std::string& folder() const = 0;
    virtual ContextKind kind() const = 0;
};

// --- keys -----------------------------------------------------------------------------------

enum class KeyEventKind { KeyDown, KeyUp, SystemKeyDown, SystemKeyUp };

// One accelerator-key event of a view; reads can fail like the component's.
class AcceleratorKeyEvent {
  public:
    virtual ~AcceleratorKeyEvent() = default;
    virtual Expected<KeyEventKind> kind() = 0;
    virtual Expected<std::uint32_t> virtual_key() = 0;  // Windows virtual-key code
    virtual bool ctrl_down() = 0;                       // state at this moment
    virtual bool shift_down() = 0;
    // Handled keys reach neither the view nor the page.
    virtual Status set_handled(bool handled) = 0;
};
using AcceleratorKeyHandler = std::function<Status(AcceleratorKeyEvent&)>;

// --- request filter -------------------------------------------------------------------------

// What a view's request filter tells its owner, on the UI thread.
struct RequestFilterHandlers {
    // One request was blocked: called once for each, from where it was decided.
    std::function<void()> blocked;
    // The filter turned out not to work in this view after all (WebKit: the web-process module
    // could not be loaded). Called at most once.
    std::function<void()> failed;
};

// --- extensions -----------------------------------------------------------------------------

class BrowserExtension {
  public:
    virtual ~BrowserExtension() = default;
    virtual Expected<std::string> id() = 0;
    virtual Expected<std::string> name() = 0;
    // A short line for the user on what the extension asks for that the engine cannot give;
    // empty when it can give everything.
    virtual Expected<std::string> unsupported() { return std::string(); }
    virtual Status remove(std::function<void(Status)> done) = 0;
};

class BrowserExtensionList {
  public:
    virtual ~BrowserExtensionList() = default;
    virtual Expected<std::uint32_t> count() = 0;
    virtual Expected<std::shared_ptr<BrowserExtension>> at(std::uint32_t index) = 0;
};

// The profile of a view, as far as extensions go.
class Profile {
  public:
    virtual ~Profile() = default;
    // done gets no list (null) when the component has none to give.
    virtual Status get_browser_extensions(
        std::function<void(Status, std::shared_ptr<BrowserExtensionList>)> done) = 0;
    // done gets no extension (null) when the folder was not accepted.
    virtual Status add_browser_extension(
        std::string_view folder,
        std::function<void(Status, std::shared_ptr<BrowserExtension>)> done) = 0;
    // The host's tabs for the extensions' tab interfaces; the profile keeps the host only while
    // it lives. What it returns hears of the tabs from then on; null: no extension runtime.
    virtual std::shared_ptr<TabListener> attach_tabs(std::weak_ptr<TabHost> host) {
        (void)host;
        return nullptr;
    }
};

// --- views ----------------------------------------------------------------------------------

// A step through a view's history.
enum class HistoryStep { Back, Forward };

// Handlers given at creation; empty ones are not installed. They live as long as the view.
struct Handlers {
    // Main-document navigations only; returning false cancels the navigation silently.
    std::function<bool(std::string_view uri)> navigation_starting;
    // A page asked for a new window. The request is always refused; the handler only observes.
    std::function<void(std::string_view uri)> new_window;
    // A text message posted by the page through window.ipc.postMessage.
    std::function<void(std::string_view text)> web_message;
    std::function<void(std::string_view title)> title_changed;
    std::function<void()> content_loading;       // a page started loading
    std::function<void()> navigation_completed;  // it finished, with or without success
    // The view's web process ended without being asked to (it crashed or was killed): the view
    // shows nothing and runs no script from then on.
    std::function<void()> process_failed;
    // Whether the view loads, and the component's estimate of how far (0 to 1), whenever either
    // changes. The last call of a load says it no longer loads.
    std::function<void(bool loading, double progress)> load_progress;
    // The icon of the site shown, as the bytes of a PNG image; empty when it has none (yet).
    std::function<void(std::string_view png)> icon_changed;
    // The user asked the view for a step through history that it does not take itself (the
    // mouse's back or forward button over the chrome, whose page has no history of its own).
    std::function<void(HistoryStep step)> history_step;
};

struct ViewOptions {
    ViewRole role = ViewRole::Tab;
    platform::Window* parent = nullptr;
    std::shared_ptr<WebContext> context;
    std::shared_ptr<Environment> environment;  // null: the view starts its own
    bool extensions = false;
    bool visible = true;
    std::optional<Rect> bounds;  // none: the component's default
    std::optional<Color> background;
    std::optional<std::string> html;  // shown as the view's first document
};

// One web view in its own child area of the parent window. Destroying it closes the view.
// New views lie above older ones and take the keyboard focus.
class WebView {
  public:
    virtual ~WebView() = default;

    virtual Status set_bounds(const Rect& bounds) = 0;
    virtual Status set_visible(bool visible) = 0;
    virtual Status focus() = 0;
    virtual Status navigate(std::string_view uri) = 0;
    virtual Status reload() = 0;
    virtual Status go_back() = 0;
    virtual Status go_forward() = 0;
    virtual Status stop() = 0;                                   // ends the load under way, if any
    virtual Status execute_script(std::string_view script) = 0;  // no result wanted
    virtual Expected<std::string> source() = 0;                  // the current address
    // Whether the user started the navigation of that address (webview/behaviour/
    // navigation_origin.hpp); the history then gets a record of its own, else the tab's current
    // record is updated.
    virtual bool source_started_by_user() = 0;
    virtual Status set_memory_level(MemoryLevel level) = 0;
    // Shows the list of this run's downloads under anchor, the place of the chrome's downloads
    // button in the window; the list stays inside the window.
    virtual Status open_download_list(const Rect& anchor) = 0;
    // The view's back and forward history with its current entry, as an opaque text that
    // restore_session takes back; fails when the view has none to give.
    virtual Expected<std::string> session_state() = 0;
    // Makes the history of session_state the view's own and loads its current entry. Fails,
    // leaving the view as it was, when the text is not one the component made.
    virtual Status restore_session(std::string_view state) = 0;
    virtual std::shared_ptr<Environment> environment() = 0;
    // For a view whose web process died, which would go on showing its last picture as if it
    // were alive: a plain cover in the window's dark colour with one line of text lies over it
    // from now on; a second call changes the text. While a view is covered, its window posts
    // platform::Event::Kind::Input for every key or mouse-button press in it.
    virtual Status cover(std::string_view text) = 0;

    virtual Status add_source_changed_handler(std::function<void()> handler) = 0;
    virtual Status add_accelerator_key_handler(AcceleratorKeyHandler handler) = 0;

    // The ad blocker's network level. While flag is on, the view decides every request of its
    // pages (documents, frames, subresources, fetches, WebSockets; any port) with
    // filter::should_block. A blocked request never reaches the network: it gets
    // filter::kBlockedAnswer, or is refused before it is sent where no answer can be given
    // (navigations keep the current document, WebSockets fail to connect). One filter per view.
    virtual Status add_request_filter(std::shared_ptr<BlockerFlag> flag,
                                      RequestFilterHandlers handlers) = 0;

    virtual Expected<std::shared_ptr<Profile>> profile() = 0;

    // Installed extensions' parts the user reaches through the chrome. The user clicked the
    // toolbar action of the extension `extension` shown at anchor (a place in the window): its
    // popup opens beside it, or its background hears the click with this view's tab, whose id
    // the page gave. The options page opens over room. One extension page is open at a time;
    // close ends it. The component tells the rest as host events (WebViewFactory::
    // watch_extensions). Where it has none of this: kNotSupported.
    virtual Status click_extension_action(std::string_view /*extension*/, const Rect& /*anchor*/,
                                          std::uint32_t /*tab*/) {
        return kNotSupported;
    }
    virtual Status open_extension_options(std::string_view /*extension*/, const Rect& /*room*/) {
        return kNotSupported;
    }
    virtual Status close_extension_page() { return kNotSupported; }
};

// What became of one download of the run (the component's list shows them all).
struct DownloadReport {
    enum class State { Running, Done, Failed, Cancelled };
    std::uint32_t download = 0;  // the run's number for it, from 1
    State state = State::Running;
    double progress = 0.0;  // 0 to 1, as far as the component can tell
};

class WebViewFactory {
  public:
    virtual ~WebViewFactory() = default;
    // The watcher hears, on the UI thread, when a download starts, moves on (at most once per
    // thousandth of its progress) and ends. Downloads that wait for the user to allow them are
    // told once they start.
    virtual void watch_downloads(std::function<void(const DownloadReport&)> watcher) = 0;
    // The installed extensions' own host events from now on ("action", "actionclosed",
    // "extoptions"): what their toolbar actions show and what became of their pages.
    virtual void watch_extensions(platform::EventProxy /*proxy*/) {}
    // Contexts only record their folder; the component creates it on first use.
    virtual std::shared_ptr<WebContext> create_context(std::string folder, ContextKind kind) = 0;
    // Returns once the view exists, or with an error (kInvalidState when the role does not fit
    // the context, role_fits).
    virtual Expected<std::unique_ptr<WebView>> create(const ViewOptions& options,
                                                      Handlers handlers) = 0;
};

}  // namespace veska::webview
