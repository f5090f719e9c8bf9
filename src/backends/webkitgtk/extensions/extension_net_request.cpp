/*
 * Keeps the request rules of each applied extension and carries them to the engine by two routes:
 * one text with every extension's rules for the web processes, and at most one compiled filter per
 * extension on the tabs' content manager. A change sends the text at once, while compile() first
 * looks for the filter in WebKit's store and compiles only when nothing loads under that name. As
 * long as compilations run, a count on the web context makes tab navigations wait; they are
 * released when it reaches zero. The asynchronous callbacks reach the owner through self_, so they
 * can end after it is gone.
 */
#include "backends/webkitgtk/extensions/extension_net_request.hpp"

#include <algorithm>
#include <utility>

#include "backends/webkitgtk/blocking/request_blocking.hpp"
#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "base/sha256.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/dnr_content_rules.hpp"

namespace veska::webkitgtk {

namespace {

constexpr char kRulesKey[] = "veska-net-request-rules";
constexpr char kCompilingKey[] = "veska-net-request-compiling";

std::string list_id(const std::string& extension) {
    return "veska-dnr-" + extension;
}

}  // namespace

struct NetRequestRules::Entry {
    std::string id;
    std::unique_ptr<extensions::dnr::ExtensionRuleState> rules;
    // Raised by each compile(), so an overtaken compilation can tell that it is late: two quick
    // changes get 1 and 2, and when the first ends, its 1 no longer matches and its filter is left
    // off.
    unsigned generation = 0;  // of the list last asked to compile
    std::string listed;       // the name of the list on the manager; empty: none
};

namespace {

// One compilation, until WebKit is done with it.
struct Compilation {
    std::string name;  // of the list in the store and on the manager
    // One reference of its own, given back in the destructor, so the text lasts until the save
    // that may follow a failed load has ended.
    GBytes* source = nullptr;
    std::function<void(WebKitUserContentFilter*, const std::string&)> finish;
    ~Compilation() {
        if (source)
            g_bytes_unref(source);
    }
};

}  // namespace

// self_ holds a pointer to this object, not the object itself. Callbacks keep it weakly and find
// either nothing or, once the destructor has begun, null.
NetRequestRules::NetRequestRules(WebKitWebContext* context, WebKitUserContentManager* tabs,
                                 const std::string& folder)
    : context_(context), tabs_(tabs, add_ref), self_(std::make_shared<NetRequestRules*>(this)) {
    g_autofree char* path = g_build_filename(folder.c_str(), "content-filters", nullptr);
    store_ = GObjectPtr<WebKitUserContentFilterStore>(webkit_user_content_filter_store_new(path),
                                                      adopt_ref);
    // Publishes the text while there are no entries yet, replacing whatever the context held
    // before.
    send();
}

// Cuts off pending callbacks first, then takes the filters off the manager, which is shared and
// may live on. The compiled files stay in the store, where a later run can load them.
NetRequestRules::~NetRequestRules() {
    *self_ = nullptr;
    for (const auto& entry : entries_) {
        if (!entry->listed.empty())
            webkit_user_content_manager_remove_filter_by_id(tabs_.get(), entry->listed.c_str());
    }
    g_object_set_data(G_OBJECT(context_), kRulesKey, nullptr);
    // Brings the count to zero in one step, which also releases the waiting navigations. Callbacks
    // still to come find no owner and so do not count down a second time.
    if (compiling_)
        count_compiling(-compiling_);
}

bool NetRequestRules::compiling(WebKitWebContext* context) {
    return g_object_get_data(G_OBJECT(context), kCompilingKey) != nullptr;
}

// The number itself is stored as the pointer value: 2 is non-null, which compiling() reads as
// true, and 0 is null, which removes the key. Each +1 needs its -1, or navigations would go on
// waiting.
void NetRequestRules::count_compiling(int change) {
    compiling_ += change;
    g_object_set_data(G_OBJECT(context_), kCompilingKey, GINT_TO_POINTER(compiling_));
    if (compiling_ == 0)
        release_waiting_navigations(context_);
}

// The text belongs to the context and lasts until the next send() replaces it, so a caller who
// needs it longer must copy it.
const char* NetRequestRules::web_process_text(WebKitWebContext* context) {
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(context), kRulesKey));
    return text ? text : "[]";
}

void NetRequestRules::send() {
    std::vector<std::string> parts;
    for (const auto& entry : entries_)
        parts.push_back(entry->rules->web_process_entry());
    const auto text = extensions::dnr::web_process_rules(parts);
    // The stored copy serves web processes that start later, the message those already running.
    // Both carry the same text.
    g_object_set_data_full(G_OBJECT(context_), kRulesKey, g_strdup(text.c_str()), g_free);
    webkit_web_context_send_message_to_all_extensions(
        context_,
        webkit_user_message_new(blocking::kNetRequestMessage, g_variant_new_string(text.c_str())));
}

void NetRequestRules::add(const std::string& id,
                          std::unique_ptr<extensions::dnr::ExtensionRuleState> rules) {
    // Also done when the new rules turn out not to be permitted, so the old ones never stay
    // behind. The new entry then goes to the end, as the latest installation.
    remove(id, false);
    if (!rules || !rules->permitted())
        return;
    auto entry = std::make_unique<Entry>();
    entry->id = id;
    entry->rules = std::move(rules);
    entries_.push_back(std::move(entry));
    compile(*entries_.back(), nullptr, {});
    send();
}

void NetRequestRules::remove(const std::string& id, bool erase) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry->id == id; });
    if (found == entries_.end())
        return;
    if (erase) {
        drop_list(**found);
        (*found)->rules->erase();
    } else if (!(*found)->listed.empty()) {
        // Kept in the store: the same rules come back at once when it is applied again.
        webkit_user_content_manager_remove_filter_by_id(tabs_.get(), (*found)->listed.c_str());
    }
    // A compilation still running holds the id and not the entry, so freeing the entry here leaves
    // it no dangling reference.
    entries_.erase(found);
    send();
}

std::size_t NetRequestRules::static_problems(const std::string& id) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry->id == id; });
    return found == entries_.end() ? 0 : (*found)->rules->static_problems();
}

void NetRequestRules::call(const std::string& id, const std::string& operation,
                           const std::string& argument, std::function<void(std::string)> answer) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry->id == id; });
    // An extension without the permission has no entry, since add() keeps none for it.
    if (found == entries_.end()) {
        answer(extensions::answer_error(
            "declarativeNetRequest needs the permission \"declarativeNetRequest\"."));
        return;
    }
    auto result = (*found)->rules->call(operation, argument);
    if (!result.error.empty()) {
        answer(extensions::answer_error(result.error));
        return;
    }
    if (!result.changed) {
        answer(extensions::answer_value(result.value));
        return;
    }
    // The web processes get the new rules before the filter is ready; only the answer waits for
    // the compilation.
    send();
    // Answered once the engine applies the new rules.
    compile(**found, std::move(answer), std::move(result.value));
}

void NetRequestRules::compile(Entry& entry, std::function<void(std::string)> answer,
                              std::string value) {
    // Counted before the check for an empty list, so that dropping all rules also overtakes a
    // compilation still under way.
    const auto generation = ++entry.generation;
    const auto list = extensions::dnr::content_rule_list(entry.rules->applied());
    if (list.empty()) {
        drop_list(entry);
        if (answer)
            answer(extensions::answer_value(value));
        return;
    }
    // Named by its text: a list compiled in an earlier run is loaded instead of compiled again
    // (a large one takes WebKit seconds).
    const auto digest = base::sha256(list);
    // The first 8 bytes of the digest become 16 hex digits, high half first: a byte 0xa7 gives
    // "a7". The same rules of the same extension thus get the same name in each run.
    std::string name = list_id(entry.id) + "-";
    for (std::size_t i = 0; i < 8; ++i) {
        static const char kHex[] = "0123456789abcdef";
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 15];
    }
    auto* compilation = new Compilation;
    compilation->source = g_bytes_new(list.data(), list.size());
    compilation->name = name;
    // Takes copies and a weak hold only, because the entry or the whole object may be gone when
    // WebKit answers.
    compilation->finish = [owner = std::weak_ptr<NetRequestRules*>(self_), id = entry.id,
                           generation, name, answer = std::move(answer), value = std::move(value)](
                              WebKitUserContentFilter* compiled, const std::string& failure) {
        auto alive = owner.lock();
        NetRequestRules* self = alive ? *alive : nullptr;
        Entry* current = nullptr;
        if (self) {
            for (auto& candidate : self->entries_) {
                if (candidate->id == id)
                    current = candidate.get();
            }
        }
        // Only the newest list of an extension that is still there goes on.
        if (current && current->generation == generation && compiled) {
            // A list under another name goes with its file. Under the same name only the filter on
            // the manager is replaced, since drop_list() would delete the file just loaded or
            // saved. After a failed compilation this is skipped and the earlier list stays
            // applied.
            if (current->listed != name)
                self->drop_list(*current);
            else
                webkit_user_content_manager_remove_filter_by_id(self->tabs_.get(), name.c_str());
            webkit_user_content_manager_add_filter(self->tabs_.get(), compiled);
            current->listed = name;
        }
        // Depends on the compilation alone, so a caller whose list was overtaken, or whose
        // extension was removed meanwhile, is still answered.
        if (answer) {
            answer(compiled ? extensions::answer_value(value)
                            : extensions::answer_error("WebKit could not compile the rules: " +
                                                       failure));
        }
        // Comes after the filter is on the manager, because the last count down lets the waiting
        // navigations go.
        if (self)
            self->count_compiling(-1);
    };
    count_compiling(1);
    webkit_user_content_filter_store_load(
        store_.get(), name.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Compilation*>(data);
            WebKitUserContentFilter* loaded = webkit_user_content_filter_store_load_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
            // The load's error is not asked for: any failure, such as a name not yet in the store,
            // leads to compiling the source. The compilation is freed here on success, otherwise
            // it passes on to the save's callback.
            if (loaded) {
                pending->finish(loaded, {});
                webkit_user_content_filter_unref(loaded);
                delete pending;
                return;
            }
            webkit_user_content_filter_store_save(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), pending->name.c_str(), pending->source,
                nullptr,
                [](GObject* store_again, GAsyncResult* saved, gpointer again) {
                    std::unique_ptr<Compilation> done(static_cast<Compilation*>(again));
                    GError* error = nullptr;
                    WebKitUserContentFilter* compiled =
                        webkit_user_content_filter_store_save_finish(
                            WEBKIT_USER_CONTENT_FILTER_STORE(store_again), saved, &error);
                    done->finish(compiled, error ? error->message : "");
                    if (error)
                        g_error_free(error);
                    if (compiled)
                        webkit_user_content_filter_unref(compiled);
                },
                pending);
        },
        compilation);
}

// The name is cleared last, as both removals read it. With nothing listed this does nothing, which
// covers a first compilation.
void NetRequestRules::drop_list(Entry& entry) {
    if (entry.listed.empty())
        return;
    webkit_user_content_manager_remove_filter_by_id(tabs_.get(), entry.listed.c_str());
    // The compiled file goes too; nothing waits for it.
    webkit_user_content_filter_store_remove(store_.get(), entry.listed.c_str(), nullptr, nullptr,
                                            nullptr);
    entry.listed.clear();
}

}  // namespace veska::webkitgtk
