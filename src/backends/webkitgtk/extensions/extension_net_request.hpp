#pragma once
// declarativeNetRequest on WebKitGTK, for every extension of the tab context. The rules are
// kept and read by extensions::dnr; here they reach the engine: block, allow, allowAllRequests
// and upgradeScheme as one compiled WebKit content rule list per extension on the tab views'
// shared user-content manager (WebKit knows each load's type there), and every extension's
// rules as text to the web-process module, which redirects and changes request headers in
// send-request. A change a background asks for is answered once WebKit has compiled it.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/dnr_state.hpp"

namespace veska::webkitgtk {

class NetRequestRules {
  public:
    // folder: the context's data folder, where WebKit keeps compiled lists.
    NetRequestRules(WebKitWebContext* context, WebKitUserContentManager* tabs,
                    const std::string& folder);
    ~NetRequestRules();
    NetRequestRules(const NetRequestRules&) = delete;
    NetRequestRules& operator=(const NetRequestRules&) = delete;

    // The rules of an extension being applied, in the place of any it had; later calls count
    // as later installations. Nothing for an extension without the permission.
    void add(const std::string& id, std::unique_ptr<extensions::dnr::ExtensionRuleState> rules);
    // Its rules no longer apply; erase: its dynamic rules' file goes too (its removal).
    void remove(const std::string& id, bool erase);

    // A call of the extension's background; answer gets the bridge's answer text.
    void call(const std::string& id, const std::string& operation, const std::string& argument,
              std::function<void(std::string)> answer);

    // The rules that the extension's enabled static rulesets could not bring in.
    std::size_t static_problems(const std::string& id) const;

    // The text the web processes start with (the context's initialization data).
    static const char* web_process_text(WebKitWebContext* context);
    // Whether rule lists are being compiled for the context: tab navigations wait meanwhile
    // (request_blocking.hpp), so that no page of the first moments loads around the rules.
    static bool compiling(WebKitWebContext* context);

    struct Entry;

  private:
    void compile(Entry& entry, std::function<void(std::string)> answer, std::string value);
    void send();
    void count_compiling(int change);
    // Takes the entry's compiled list off the manager and out of the store.
    void drop_list(Entry& entry);

    WebKitWebContext* context_;
    GObjectPtr<WebKitUserContentManager> tabs_;
    GObjectPtr<WebKitUserContentFilterStore> store_;
    std::vector<std::unique_ptr<Entry>> entries_;  // oldest installation first
    int compiling_ = 0;
    std::shared_ptr<NetRequestRules*> self_;
};

}  // namespace veska::webkitgtk
