/*
 * Routes the requests that an extension's content scripts, background and pages post as text, and
 * carries messages and ports between them. Three signal callbacks lead to handle(), which knows
 * the sender by from_content and page. It answers at once or keeps a reference to WebKit's reply
 * and its context, to answer later and then release. Calls into a page go through call_view().
 * Content scripts fetch port messages with a waiting Receive, and storage changes are fetched with
 * a waiting Watch. Callbacks that may outlive the bridge look at self_, which the destructor sets
 * to null.
 */
#include "backends/webkitgtk/extensions/extension_bridge.hpp"

#include <utility>

#include "backends/webkitgtk/extensions/extension_background.hpp"
#include "backends/webkitgtk/extensions/extension_documents.hpp"
#include "backends/webkitgtk/extensions/extension_tabs.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/tab_access.hpp"
#include "extensions/unpacked/extension_resources.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using extensions::BridgeRequest;

namespace {

// Watches held for one extension: pages left behind keep theirs until the next change, so the
// oldest are let go past this many.
constexpr std::size_t kMostWatchers = 256;
// Open ports of one extension: a page that went away without closing its ports keeps them until
// the oldest are closed past this many.
constexpr std::size_t kMostPorts = 1024;

// Answers the script's promise with a string made in its own context. The reply itself is not
// released here: whoever took a reference to it has to drop it afterwards.
void reply_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace

// The id "abc" gives "veskaExtension_abc". The same name serves as handler name and as signal
// detail on the managers of tabs, background and pages, so the scripts have to post to exactly
// this one.
std::string ExtensionBridge::handler_name(std::string_view id) {
    return "veskaExtension_" + std::string(id);
}

ExtensionBridge::ExtensionBridge(std::string id, WebKitUserContentManager* tabs, std::string world,
                                 std::filesystem::path storage_file)
    : id_(std::move(id)),
      name_(handler_name(id_)),
      world_(std::move(world)),
      tabs_(tabs, add_ref),
      cancellable_(g_cancellable_new(), adopt_ref),
      storage_(std::move(storage_file)),
      self_(std::make_shared<ExtensionBridge*>(this)) {
    // Registered in the extension's script world only, so a web page's own scripts do not see the
    // handler. The signal detail below picks this extension's messages out of those on the shared
    // tab manager.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        tabs_.get(), name_.c_str(), world_.c_str());
    const auto signal = "script-message-with-reply-received::" + name_;
    content_signal_ =
        SignalConnection(tabs_.get(), signal.c_str(), G_CALLBACK(on_content_message), this);
}

// The shared pointer is cleared before anything else, so that callbacks set off by the steps
// below, or arriving later, find no bridge. Then the pages' signals go, and replies still held for
// ports and watchers are answered and released, as their promises would otherwise stay open.
ExtensionBridge::~ExtensionBridge() {
    *self_ = nullptr;
    pages_.clear();
    for (auto& [id, port] : ports_) {
        // A content script waiting on this port is told that it is closed, so it need not ask
        // again.
        if (port.receiver) {
            reply_text(port.receiver->reply, port.receiver->context.get(),
                       answer_value(R"({"messages":[],"closed":true})"));
            webkit_script_message_reply_unref(port.receiver->reply);
        }
    }
    // Drops the background's signal and, through services_, ends its native ports while the
    // bridge's members still exist.
    attach(nullptr);
    // Calls into pages that are still under way share this cancellable.
    g_cancellable_cancel(cancellable_.get());
    content_signal_.disconnect();
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        tabs_.get(), name_.c_str(), world_.c_str());
    for (auto& held : watchers_) {
        reply_text(held.reply, held.context.get(), answer_error("The extension was removed."));
        webkit_script_message_reply_unref(held.reply);
    }
}

// Until this has run, services_ is empty and alarms or native requests are answered with "Invalid
// request.". The callback may use this because the bridge owns the services. Their calls into the
// background need no answer, so it is ignored.
void ExtensionBridge::grant(const extensions::Manifest& manifest, std::filesystem::path alarms_file,
                            bool restore) {
    // Every extension here is loaded from its folder: Chromium's shortest delay for unpacked ones.
    services_ = std::make_unique<BackgroundServices>(
        id_, extensions::grants_of(manifest),
        extensions::minimum_alarm_delay_ms(true, manifest.manifest_version),
        [this](const char* function, const std::string& text) {
            call_background(function, text, [](std::optional<std::string>) {});
        },
        std::move(alarms_file), restore);
}

// Takes the new background, or null when there is none; it is not owned here. The old signal goes
// first, so that a replaced background can no longer send requests. The services are told on
// either change: native ports end, and alarms wait for the next "ready".
void ExtensionBridge::attach(ExtensionBackground* background) {
    background_signal_.disconnect();
    background_ = background;
    if (services_)
        services_->background_changed();
    if (!background)
        return;
    const auto signal = "script-message-with-reply-received::" + name_;
    background_signal_ = SignalConnection(background->content(), signal.c_str(),
                                          G_CALLBACK(on_background_message), this);
}

gboolean ExtensionBridge::on_content_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer self) {
    // The true marks a content script, which is refused most interfaces in handle(). The sender is
    // known by the manager that the signal came from, not by what the message says.
    static_cast<ExtensionBridge*>(self)->handle(value, reply, true);
    return TRUE;
}

gboolean ExtensionBridge::on_background_message(WebKitUserContentManager*, JSCValue* value,
                                                WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<ExtensionBridge*>(self)->handle(value, reply, false);
    return TRUE;
}

void ExtensionBridge::attach_page(WebKitWebView* view, WebKitUserContentManager* manager) {
    // Allocated on its own because the signal keeps its address as user data, which has to stay
    // valid while pages_ grows or loses entries.
    auto page = std::make_unique<Page>(Page{this, view, {}});
    const auto signal = "script-message-with-reply-received::" + name_;
    page->signal =
        SignalConnection(manager, signal.c_str(), G_CALLBACK(on_page_message), page.get());
    pages_.push_back(std::move(page));
}

void ExtensionBridge::detach_page(WebKitWebView* view) {
    // Erasing the entry also ends its signal connection. The page attached before it, if there is
    // one, is then the last again and gets the background's messages.
    std::erase_if(pages_, [view](const std::unique_ptr<Page>& page) { return page->view == view; });
}

gboolean ExtensionBridge::on_page_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
    auto* page = static_cast<Page*>(data);
    page->bridge->handle(value, reply, false, page);
    return TRUE;
}

// Tries the readers in a fixed order: the hook, then tab requests, then bridge requests, and the
// first that takes the text ends the matter. A value that is no string skips them and is refused
// below. page is null for the background and for content scripts; from_content tells those two
// apart.
void ExtensionBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply, bool from_content,
                             const Page* page) {
    JSCContext* context = jsc_value_get_context(value);
    std::optional<BridgeRequest> request;
    std::string token;
    if (jsc_value_is_string(value)) {
        g_autofree char* text = jsc_value_to_string(value);
        // The hook sees the text first and may answer it; an empty optional lets it go on to the
        // readers below.
        if (hook_) {
            if (auto answer = hook_(text, from_content)) {
                reply_text(reply, context, *answer);
                return;
            }
        }
        // The tab interfaces are the background's alone.
        if (auto tab_request = extensions::parse_tab_request(text)) {
            if (from_content || !tab_interfaces_) {
                reply_text(reply, context, answer_error("Invalid request."));
                return;
            }
            // WebKit's reply lives on after this handler returns only through this reference. The
            // callback also holds the context, answers and then releases, so it has to run exactly
            // once.
            auto* held = webkit_script_message_reply_ref(reply);
            tab_interfaces_->handle(
                id_, std::move(*tab_request),
                [held, context = GObjectPtr<JSCContext>(context, add_ref)](std::string answer) {
                    reply_text(held, context.get(), answer);
                    webkit_script_message_reply_unref(held);
                });
            return;
        }
        request = extensions::parse_bridge_request(text);
        // Kept beside the request because only the token leads from a content script to its tab,
        // in with_tab().
        token = extensions::request_token(text);
    }
    if (!request) {
        reply_text(reply, context, answer_error("Invalid request."));
        return;
    }
    switch (request->kind) {
        case BridgeRequest::Kind::Message: {
            // A content script's and an extension page's messages go to the background; the
            // background's to the extension's page shown now (its popup or options page).
            if (!from_content && !page) {
                // The page attached last receives the message. Without one the sender gets the
                // same error as when a page has no receiver.
                if (pages_.empty()) {
                    reply_text(reply, context, answer_error(extensions::kNoReceiver));
                    return;
                }
                auto* held = webkit_script_message_reply_ref(reply);
                call_view(pages_.back()->view, "__veskaDeliver",
                          extensions::message_envelope(id_, *request, false,
                                                       extensions::extension_url(id_, "")),
                          [held, context = GObjectPtr<JSCContext>(context, add_ref)](
                              std::optional<std::string> answer) {
                              reply_text(held, context.get(),
                                         answer ? *answer : answer_error(extensions::kNoReceiver));
                              webkit_script_message_reply_unref(held);
                          });
                return;
            }
            if (!background_) {
                reply_text(reply, context, answer_error(extensions::kNoReceiver));
                return;
            }
            // An extension page's sender is its own address.
            const char* page_url = page ? webkit_web_view_get_uri(page->view) : nullptr;
            // Built now, as request and page are not there any more when the tab is found later.
            auto envelope = extensions::message_envelope(
                id_, *request, from_content,
                page_url ? std::string(page_url) : extensions::extension_url(id_, ""));
            auto* held = webkit_script_message_reply_ref(reply);
            // The tab lookup may finish later, so the closure owns copies of what it needs. It may
            // use this, because with_tab() runs it only while the bridge exists. Without a tab the
            // envelope is sent unchanged.
            with_tab(token, [this, held, envelope = std::move(envelope),
                             context = GObjectPtr<JSCContext>(context, add_ref)](
                                std::optional<webview::TabFacts> tab) {
                call_background(
                    "__veskaDeliver", tab ? extensions::with_sender_tab(envelope, *tab) : envelope,
                    [held, context](std::optional<std::string> answer) {
                        // No answer: the background went away, or its page has no receiver
                        // (still loading, or another page).
                        reply_text(held, context.get(),
                                   answer ? *answer : answer_error(extensions::kNoReceiver));
                        webkit_script_message_reply_unref(held);
                    });
            });
            return;
        }
        case BridgeRequest::Kind::Storage: {
            const auto result =
                storage_.apply(request->area, request->operation, request->argument);
            reply_text(
                reply, context,
                result.error.empty() ? answer_value(result.value) : answer_error(result.error));
            // The writer has its answer by now; then the change is recorded and the waiting
            // watchers hear of it. A read, or a write that changes nothing, wakes none.
            if (!result.changes.empty()) {
                changes_.add(request->area, result.changes);
                answer_watchers();
            }
            return;
        }
        case BridgeRequest::Kind::Connect:
            // Without a background this falls through to handle_port(), which answers that there
            // is no receiver.
            if (from_content && background_) {
                // The port is numbered at once; the background hears of it with its tab.
                auto* held = webkit_script_message_reply_ref(reply);
                with_tab(token, [this, held, request = *request,
                                 context = GObjectPtr<JSCContext>(context, add_ref)](
                                    std::optional<webview::TabFacts> tab) {
                    // Hands the tab to handle_port() for this one call. It is reset right after,
                    // or the next connection without a tab would carry this one's. handle_port()
                    // answers a Connect before it returns, so the held reply can be released here.
                    connect_tab_ = tab;
                    handle_port(request, held, context.get(), true);
                    connect_tab_.reset();
                    webkit_script_message_reply_unref(held);
                });
                return;
            }
            handle_port(*request, reply, context, from_content);
            return;
        case BridgeRequest::Kind::Post:
        case BridgeRequest::Kind::Receive:
        case BridgeRequest::Kind::Disconnect:
            handle_port(*request, reply, context, from_content);
            return;
        case BridgeRequest::Kind::Cookies: {
            // As in Chromium, the background's interface only, and getAll only.
            if (from_content || !cookies_ || request->operation != "getAll") {
                reply_text(reply, context, answer_error("cookies is not available here."));
                return;
            }
            auto* held = webkit_script_message_reply_ref(reply);
            cookies_->get_all(request->argument, [held, context = GObjectPtr<JSCContext>(
                                                            context, add_ref)](std::string answer) {
                reply_text(held, context.get(), answer);
                webkit_script_message_reply_unref(held);
            });
            return;
        }
        case BridgeRequest::Kind::Alarms:
        case BridgeRequest::Kind::Native:
            // A background's alone, as in Chromium.
            reply_text(reply, context,
                       from_content || !services_ ? answer_error("Invalid request.")
                                                  : services_->handle(*request));
            return;
        case BridgeRequest::Kind::WebRequest:
            // Listeners are the background's alone.
            reply_text(reply, context,
                       !from_content && web_request_
                           ? web_request_(request->operation, request->argument)
                           : answer_error("webRequest is not available here."));
            return;
        case BridgeRequest::Kind::NetRequest: {
            // The background's interface alone, as in Chromium.
            if (from_content || !net_request_) {
                reply_text(reply, context, answer_error("declarativeNetRequest is not available."));
                return;
            }
            // The rules may be applied later, so the reply is held until the callback has the
            // answer.
            auto* held = webkit_script_message_reply_ref(reply);
            net_request_(
                request->operation, request->argument,
                [held, context = GObjectPtr<JSCContext>(context, add_ref)](std::string answer) {
                    reply_text(held, context.get(), answer);
                    webkit_script_message_reply_unref(held);
                });
            return;
        }
        case BridgeRequest::Kind::Watch: {
            // With since at 5 and a newer change recorded, the answer comes at once and holds what
            // came after 5; with nothing newer the request waits. A negative since never waits, so
            // a script can use it to learn where to begin.
            if (request->since < 0 || changes_.newer(request->since)) {
                reply_text(reply, context, answer_value(changes_.after(request->since)));
                return;
            }
            // New watchers are added at the end, so the front one is the oldest. With 256 held,
            // the next one has the front answered early, with whatever came after its own since;
            // its page can then ask again.
            if (watchers_.size() >= kMostWatchers) {
                auto& oldest = watchers_.front();
                reply_text(oldest.reply, oldest.context.get(),
                           answer_value(changes_.after(oldest.since)));
                webkit_script_message_reply_unref(oldest.reply);
                watchers_.erase(watchers_.begin());
            }
            watchers_.push_back({webkit_script_message_reply_ref(reply),
                                 GObjectPtr<JSCContext>(context, add_ref), request->since});
            return;
        }
    }
}

// Finds the tab behind a token and passes it to go. Without tab interfaces or a token, go runs
// before this returns, with no tab; otherwise it runs when the lookup ends, provided the bridge
// still exists. Callers must be ready for both.
void ExtensionBridge::with_tab(const std::string& token,
                               std::function<void(std::optional<webview::TabFacts>)> go) {
    if (!tab_interfaces_ || token.empty()) {
        go(std::nullopt);
        return;
    }
    // The bridge may be gone by the time the tab is found.
    tab_interfaces_->find_tab(id_, token,
                              [self = std::weak_ptr<ExtensionBridge*>(self_),
                               go = std::move(go)](std::optional<webview::TabFacts> tab) {
                                  auto bridge = self.lock();
                                  if (bridge && *bridge)
                                      go(std::move(tab));
                              });
}

// Makes a port without a Connect request: nothing is sent to the background from here. Numbers
// begin at 1 and only grow, so the first entry is the oldest, and a late request cannot hit a
// newer port by its number.
long long ExtensionBridge::open_port() {
    if (ports_.size() >= kMostPorts)
        close_port(ports_.begin()->first, {});
    const auto id = ++next_port_;
    // The index alone creates the empty port.
    ports_[id];
    return id;
}

// Sends a tab event without waiting for a result; with no background it is dropped.
void ExtensionBridge::tell_background(const std::string& text) {
    call_background("__veskaTabEvent", text, [](std::optional<std::string>) {});
}

void ExtensionBridge::call_background(const char* function, const std::string& text,
                                      std::function<void(std::optional<std::string>)> done) {
    // done runs right away here, before the caller goes on, and the empty optional means that
    // nobody was reached.
    if (!background_) {
        done(std::nullopt);
        return;
    }
    call_view(background_->view(), function, text, std::move(done));
}

void ExtensionBridge::call_view(WebKitWebView* view, const char* function, const std::string& text,
                                std::function<void(std::optional<std::string>)> done) {
    // All these calls share one cancellable, so the destructor can cancel them together.
    call_page_function(view, function, text, cancellable_.get(), std::move(done));
}

// Runs the ports between a content script and the background. Towards the background, posts are
// direct calls of its page function. Towards the content script, they are queued in the port until
// its waiting Receive takes them. from_content therefore decides the direction of a Post or
// Disconnect.
void ExtensionBridge::handle_port(const BridgeRequest& request, WebKitScriptMessageReply* reply,
                                  JSCContext* context, bool from_content) {
    using Kind = BridgeRequest::Kind;
    if (request.kind == Kind::Connect) {
        // Ports go from content scripts to the background only.
        if (!from_content || !background_) {
            reply_text(reply, context, answer_error(extensions::kNoReceiver));
            return;
        }
        if (ports_.size() >= kMostPorts)
            close_port(ports_.begin()->first, {});
        const auto id = ++next_port_;
        ports_[id];
        // The content script gets its number before the background is called, so that it can use
        // the port whatever the background answers.
        reply_text(reply, context, answer_value(std::to_string(id)));
        const auto envelope = extensions::connect_envelope(id_, request, id);
        call_background(
            "__veskaConnect",
            connect_tab_ ? extensions::with_sender_tab(envelope, *connect_tab_) : envelope,
            [self = std::weak_ptr<ExtensionBridge*>(self_), id](std::optional<std::string> answer) {
                // The bridge may be gone when the answer comes. Anything but "connected", also no
                // answer at all, closes the port, and the content script reads the error with its
                // next Receive.
                auto bridge = self.lock();
                if (bridge && *bridge && answer != "connected")
                    (*bridge)->close_port(id, std::string(extensions::kNoReceiver));
            });
        return;
    }
    const auto found = ports_.find(request.port);
    if (found == ports_.end()) {
        // Closed already: what is posted on it goes nowhere, as in Chromium.
        reply_text(reply, context,
                   request.kind == Kind::Receive ? answer_value(R"({"messages":[],"closed":true})")
                                                 : answer_value("null"));
        return;
    }
    auto& port = found->second;
    switch (request.kind) {
        case Kind::Post:
            // This confirms that the post was taken, not that it was delivered. The sender is not
            // told when the port is closed already.
            reply_text(reply, context, answer_value("null"));
            // A closed port stays in the table until the content script has fetched what is left;
            // new posts are dropped meanwhile.
            if (port.closed)
                return;
            // For port 3 and the message {"a":1} the background gets {"port":3,"message":{"a":1}}.
            // The message goes in as it is, so it must be JSON text.
            if (from_content) {
                call_background("__veskaPort",
                                "{\"port\":" + std::to_string(request.port) +
                                    ",\"message\":" + request.message + "}",
                                [](std::optional<std::string>) {});
            } else {
                // Queued first, then handed over at once if a Receive is waiting; otherwise it
                // stays for the next one.
                port.to_content.push_back(request.message);
                answer_receiver(request.port);
            }
            return;
        case Kind::Receive:
            if (!from_content) {
                reply_text(reply, context, answer_error("Invalid request."));
                return;
            }
            // A port holds one waiting Receive. An older one is answered with no messages and
            // closed false, then released before the new one takes its place.
            if (port.receiver) {
                reply_text(port.receiver->reply, port.receiver->context.get(),
                           answer_value(R"({"messages":[],"closed":false})"));
                webkit_script_message_reply_unref(port.receiver->reply);
            }
            // The last value is the since of a watcher, which ports do not use.
            port.receiver = Held{webkit_script_message_reply_ref(reply),
                                 GObjectPtr<JSCContext>(context, add_ref), 0};
            // Messages may have been queued, or the port closed, between two Receives; then this
            // one is answered straight away.
            answer_receiver(request.port);
            return;
        case Kind::Disconnect:
            reply_text(reply, context, answer_value("null"));
            // The side that hangs up decides. A content script will fetch nothing more, so the
            // background is told and the entry goes at once. When the background hangs up,
            // close_port() keeps the entry until the content script has read the rest.
            if (from_content) {
                call_background(
                    "__veskaPort",
                    "{\"port\":" + std::to_string(request.port) + ",\"disconnect\":true}",
                    [](std::optional<std::string>) {});
                ports_.erase(found);
            } else {
                close_port(request.port, {});
            }
            return;
        default:
            reply_text(reply, context, answer_error("Invalid request."));
            return;
    }
}

// Marks the port closed without erasing it, as queued messages and the error still have to reach
// the content script. answer_receiver() erases it when it delivers them, now or with the next
// Receive. An unknown id is ignored, so closing twice does no harm.
void ExtensionBridge::close_port(long long id, std::string error) {
    const auto found = ports_.find(id);
    if (found == ports_.end())
        return;
    found->second.closed = true;
    found->second.error = std::move(error);
    answer_receiver(id);
}

// Answers the waiting Receive with the queued messages in one go. Nothing happens without a
// Receive, or while the queue is empty and the port open; the messages then stay for later.
void ExtensionBridge::answer_receiver(long long id) {
    const auto found = ports_.find(id);
    if (found == ports_.end())
        return;
    auto& port = found->second;
    if (!port.receiver || (port.to_content.empty() && !port.closed))
        return;
    // The messages are JSON texts already and are just joined: 1 and {"a":2} give [1,{"a":2}]. The
    // size is 1 only before the first message, so the comma starts with the second.
    std::string messages = "[";
    for (const auto& message : port.to_content)
        messages += (messages.size() > 1 ? "," : "") + message;
    messages += "]";
    const auto answer =
        "{\"messages\":" + messages + ",\"closed\":" + (port.closed ? "true" : "false") +
        ",\"error\":" + (port.error.empty() ? std::string("null") : answer_error(port.error)) + "}";
    // The receiver is moved out and the queue emptied before the answer is sent, so no message is
    // delivered twice. After the erase, port refers to nothing, and the lines below use local
    // values only.
    auto receiver = std::move(*port.receiver);
    port.receiver.reset();
    port.to_content.clear();
    if (port.closed)
        ports_.erase(found);
    reply_text(receiver.reply, receiver.context.get(), answer_value(answer));
    webkit_script_message_reply_unref(receiver.reply);
}

void ExtensionBridge::answer_watchers() {
    // The list is emptied before the answers go out, so each watcher is answered once and has to
    // ask again for later changes. Each gets what is newer than its own since, which may differ
    // from one to the next.
    auto held = std::exchange(watchers_, {});
    for (auto& watcher : held) {
        reply_text(watcher.reply, watcher.context.get(),
                   answer_value(changes_.after(watcher.since)));
        webkit_script_message_reply_unref(watcher.reply);
    }
}

}  // namespace veska::webkitgtk
