#pragma once
// What a background has besides messages and storage: chrome.alarms, whose timer runs here on
// the main loop (one source, set to the next alarm due), and native messaging ports to the
// hosts the extension may reach (native_port.hpp). Both need their permission. The alarms
// belong to the extension, not to its background's page: they go on when the background starts
// anew, and an alarm due while no background listens waits until the new one is ready. Native
// ports end with the background they were opened by.

#include <glib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "backends/webkitgtk/extensions/native_port.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/alarm_schedule.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/extension_grants.hpp"

namespace veska::webkitgtk {

class BackgroundServices {
  public:
    // Calls the background page's function of that name with the text (extension_bridge.cpp).
    using CallBackground = std::function<void(const char* function, const std::string& text)>;

    // alarms_file: where the alarms are kept (alarm_store.hpp); restore: take those of the last
    // run (at a start), else begin without any (an installation or update).
    BackgroundServices(std::string id, extensions::Grants grants, double alarm_minimum_ms,
                       CallBackground call, std::filesystem::path alarms_file = {},
                       bool restore = false);
    ~BackgroundServices();
    BackgroundServices(const BackgroundServices&) = delete;
    BackgroundServices& operator=(const BackgroundServices&) = delete;

    // An alarms or native request of the background; the answer's text ({value} or {error}).
    std::string handle(const extensions::BridgeRequest& request);

    // The background went away or was replaced: its native ports end, alarms wait for the
    // next one to say it is ready.
    void background_changed();

  private:
    std::string handle_alarms(const extensions::BridgeRequest& request);
    std::string handle_native(const extensions::BridgeRequest& request);
    void schedule();
    void save();
    void fire();
    void deliver_alarm(std::string alarm);
    void native_ended(long long port, std::string_view error);
    static gboolean on_timer(gpointer self);

    std::string id_;
    extensions::Grants grants_;
    CallBackground call_;
    extensions::AlarmTable alarms_;
    std::filesystem::path alarms_file_;  // none: kept for this run only
    SourceId timer_;
    bool ready_ = false;               // the background's onAlarm can hear
    std::deque<std::string> pending_;  // alarms due while it could not
    std::map<long long, std::unique_ptr<NativePort>> native_;
    long long next_native_ = 0;
    std::vector<std::unique_ptr<NativePort>> ending_;  // ended inside their own callback
    SourceId reap_;
};

}  // namespace veska::webkitgtk
