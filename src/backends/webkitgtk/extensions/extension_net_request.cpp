#include "backends/webkitgtk/extensions/extension_net_request.hpp"

#include <algorithm>
#include <utility>

#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/dnr_content_rules.hpp"

namespace veska::webkitgtk {

namespace {

constexpr char kRulesKey[] = "veska-net-request-rules";

std::string list_id(const std::string& extension) {
    return "veska-dnr-" + extension;
}

}  // namespace

struct NetRequestRules::Entry {
    std::string id;
    std::unique_ptr<extensions::dnr::ExtensionRuleState> rules;
    unsigned generation = 0;  // of the list last asked to compile
    bool listed = false;      // a compiled list is on the manager
};

namespace {

// One compilation, until WebKit is done with it.
struct Compilation {
    std::weak_ptr<NetRequestRules*> owner;
    std::string id;
    unsigned generation;
    std::function<void(std::string)> answer;
    std::string value;
};

}  // namespace

NetRequestRules::NetRequestRules(WebKitWebContext* context, WebKitUserContentManager* tabs,
                                 const std::string& folder)
    : context_(context), tabs_(tabs, add_ref), self_(std::make_shared<NetRequestRules*>(this)) {
    g_autofree char* path = g_build_filename(folder.c_str(), "content-filters", nullptr);
    store_ = GObjectPtr<WebKitUserContentFilterStore>(webkit_user_content_filter_store_new(path),
                                                      adopt_ref);
    send();
}

NetRequestRules::~NetRequestRules() {
    *self_ = nullptr;
    for (const auto& entry : entries_) {
        if (entry->listed)
            webkit_user_content_manager_remove_filter_by_id(tabs_.get(),
                                                            list_id(entry->id).c_str());
    }
    g_object_set_data(G_OBJECT(context_), kRulesKey, nullptr);
}

const char* NetRequestRules::web_process_text(WebKitWebContext* context) {
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(context), kRulesKey));
    return text ? text : "[]";
}

void NetRequestRules::send() {
    std::vector<std::string> parts;
    for (const auto& entry : entries_)
        parts.push_back(entry->rules->web_process_entry());
    const auto text = extensions::dnr::web_process_rules(parts);
    g_object_set_data_full(G_OBJECT(context_), kRulesKey, g_strdup(text.c_str()), g_free);
    webkit_web_context_send_message_to_all_extensions(
        context_,
        webkit_user_message_new(blocking::kNetRequestMessage, g_variant_new_string(text.c_str())));
}

void NetRequestRules::add(const std::string& id,
                          std::unique_ptr<extensions::dnr::ExtensionRuleState> rules) {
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
    if ((*found)->listed)
        webkit_user_content_manager_remove_filter_by_id(tabs_.get(), list_id(id).c_str());
    if (erase)
        (*found)->rules->erase();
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
    send();
    // Answered once the engine applies the new rules.
    compile(**found, std::move(answer), std::move(result.value));
}

void NetRequestRules::compile(Entry& entry, std::function<void(std::string)> answer,
                              std::string value) {
    const auto generation = ++entry.generation;
    const auto list = extensions::dnr::content_rule_list(entry.rules->applied());
    if (list.empty()) {
        if (entry.listed)
            webkit_user_content_manager_remove_filter_by_id(tabs_.get(), list_id(entry.id).c_str());
        entry.listed = false;
        if (answer)
            answer(extensions::answer_value(value));
        return;
    }
    GBytes* source = g_bytes_new(list.data(), list.size());
    webkit_user_content_filter_store_save(
        store_.get(), list_id(entry.id).c_str(), source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* compiled = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            const std::string failure = error ? error->message : "";
            if (error)
                g_error_free(error);
            auto owner = compilation->owner.lock();
            NetRequestRules* self = owner ? *owner : nullptr;
            Entry* current = nullptr;
            if (self) {
                for (auto& candidate : self->entries_) {
                    if (candidate->id == compilation->id)
                        current = candidate.get();
                }
            }
            // Only the newest list of an extension that is still there goes on.
            if (current && current->generation == compilation->generation && compiled) {
                const auto id = list_id(current->id);
                webkit_user_content_manager_remove_filter_by_id(self->tabs_.get(), id.c_str());
                webkit_user_content_manager_add_filter(self->tabs_.get(), compiled);
                current->listed = true;
            }
            if (compiled)
                webkit_user_content_filter_unref(compiled);
            if (compilation->answer) {
                compilation->answer(compiled
                                        ? extensions::answer_value(compilation->value)
                                        : extensions::answer_error(
                                              "WebKit could not compile the rules: " + failure));
            }
        },
        new Compilation{self_, entry.id, generation, std::move(answer), std::move(value)});
    g_bytes_unref(source);
}

}  // namespace veska::webkitgtk
