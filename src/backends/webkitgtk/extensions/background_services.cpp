/*
 * Serves the alarms and native messaging requests of an extension's background. handle() checks
 * the permission and answers with text, while alarms that fall due and messages of native hosts go
 * the other way, through call_. One timer serves the whole alarm table: schedule() sets it, fire()
 * takes what is due, saves, delivers and schedules again. An alarm passes through deliver_alarm(),
 * which queues it in pending_ until the background has sent "ready". background_changed() takes
 * that readiness back and ends the native ports, but leaves timer, table and queue as they are.
 */
#include "backends/webkitgtk/extensions/background_services.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "contract/status.hpp"
#include "extensions/runtime/alarm_store.hpp"
#include "extensions/runtime/native_host.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using extensions::BridgeRequest;
using nlohmann::json;

namespace {

// Native hosts one extension may have running at once.
constexpr std::size_t kMostNativePorts = 64;
// The timer never waits longer than this at once, so a changed wall clock is seen in time.
constexpr double kLongestWaitMs = 60'000;

// Wall clock time in milliseconds, from GLib's microseconds: 1,500,000 gives 1500.0. Alarm times
// are compared with this, so a clock that is set anew moves them too.
double now_ms() {
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// One line of pure ASCII: other characters are escaped, and invalid UTF-8 is replaced, where the
// default handler would throw.
std::string text(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

BackgroundServices::BackgroundServices(std::string id, extensions::Grants grants,
                                       double alarm_minimum_ms, CallBackground call,
                                       std::filesystem::path alarms_file, bool restore)
    : id_(std::move(id)),
      grants_(std::move(grants)),
      call_(std::move(call)),
      alarms_(alarm_minimum_ms),
      alarms_file_(std::move(alarms_file)) {
    if (alarms_file_.empty())
        return;
    // Alarms that fell due while nothing ran get a wait of 0 in schedule(). They fire on the main
    // loop and stay in pending_ until the background is ready.
    if (restore && grants_.alarms) {
        extensions::load_alarms(alarms_file_, alarms_, now_ms());
        schedule();
    } else {
        // Those of an earlier version, or of one that no longer has the permission, are gone.
        save();
    }
}

void BackgroundServices::save() {
    if (!alarms_file_.empty())
        ignore(extensions::save_alarms(alarms_file_, alarms_));
}

BackgroundServices::~BackgroundServices() = default;

std::string BackgroundServices::handle(const BridgeRequest& request) {
    if (request.kind == BridgeRequest::Kind::Alarms)
        return handle_alarms(request);
    return handle_native(request);
}

std::string BackgroundServices::handle_alarms(const BridgeRequest& request) {
    if (!grants_.alarms)
        return answer_error("The alarms permission is required.");
    if (request.operation == "ready") {
        // Set before the queue is delivered, since deliver_alarm() would otherwise put each alarm
        // back into pending_.
        ready_ = true;
        auto due = std::exchange(pending_, {});
        for (auto& alarm : due)
            deliver_alarm(std::move(alarm));
        return answer_value("null");
    }
    const auto answer =
        extensions::apply_alarm_request(alarms_, request.operation, request.argument, now_ms());
    if (answer.changed) {
        save();
        schedule();
    }
    return answer.error.empty() ? answer_value(answer.value) : answer_error(answer.error);
}

void BackgroundServices::schedule() {
    // Drops the old timer first, so that at most one source runs, and none when no alarm is left.
    timer_.reset();
    const auto next = alarms_.next_due();
    if (!next)
        return;
    // An alarm 150 seconds away is reached in waits of 60, 60 and 30 seconds; an overdue one gets
    // 0. Rounding up turns 0.4 ms into 1, so that the timer does not fire just before the alarm is
    // due.
    const double wait = std::clamp(*next - now_ms(), 0.0, kLongestWaitMs);
    timer_.set(g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::ceil(wait)), on_timer,
                                  this, nullptr));
}

gboolean BackgroundServices::on_timer(gpointer self) {
    auto& services = *static_cast<BackgroundServices*>(self);
    // Returning G_SOURCE_REMOVE ends this source, so timer_ gives up its id before fire() sets a
    // new one.
    services.timer_.forget();
    services.fire();
    return G_SOURCE_REMOVE;
}

void BackgroundServices::fire() {
    // Nothing is due when the wait was cut short at 60 seconds; then the timer is just set again.
    const auto due = alarms_.take_due(now_ms());
    if (!due.empty())
        save();
    for (const auto& alarm : due)
        deliver_alarm(extensions::alarm_json(alarm));
    schedule();
}

void BackgroundServices::deliver_alarm(std::string alarm) {
    if (ready_) {
        call_("__veskaAlarm", alarm);
        return;
    }
    // Kept for the next background; never more than there can be alarms.
    if (pending_.size() >= extensions::kMostAlarms)
        pending_.pop_front();
    pending_.push_back(std::move(alarm));
}

std::string BackgroundServices::handle_native(const BridgeRequest& request) {
    if (!grants_.native_messaging)
        return answer_error("The nativeMessaging permission is required.");
    if (request.operation == "connect") {
        // With exceptions off, bad JSON gives a discarded value that is no object, so the
        // application name stays empty and the lookup decides the answer.
        const auto argument = json::parse(request.argument, nullptr, false);
        const auto application = argument.is_object() && argument.contains("application") &&
                                         argument["application"].is_string()
                                     ? argument["application"].get<std::string>()
                                     : std::string();
        const char* variable = g_getenv(std::string(extensions::kNativeHostsVariable).c_str());
        const auto folders = extensions::native_host_folders(
            variable ? std::optional<std::string>(variable) : std::nullopt,
            g_get_user_config_dir());
        const auto lookup = extensions::find_native_host(application, id_, folders);
        if (!lookup.host)
            return answer_error(lookup.error);
        // Counts the ports still in native_: with 64 there, the next connect is refused. Those in
        // ending_ no longer count.
        if (native_.size() >= kMostNativePorts)
            return answer_error(extensions::kNativeFailedToStart);
        // Numbers start at 1 and are not used again, even when the start fails, so a late post
        // cannot reach another host's port.
        const auto id = ++next_native_;
        // The host's message is put into the text as it stands, so it has to be JSON already.
        auto port =
            NativePort::start(*lookup.host, extensions::native_host_origin(id_),
                              {[this, id](std::string message) {
                                   call_("__veskaNative", "{\"port\":" + std::to_string(id) +
                                                              ",\"message\":" + message + "}");
                               },
                               [this, id](std::string_view error) { native_ended(id, error); }});
        if (!port)
            return answer_error(extensions::kNativeFailedToStart);
        native_[id] = std::move(port);
        return answer_value(std::to_string(id));
    }
    const auto found = native_.find(request.port);
    if (found == native_.end())
        return answer_value("null");  // ended already: posts go nowhere, as in Chromium
    if (request.operation == "post") {
        // UTF-8 as it is, as Chromium writes it (the bridge's text escapes it).
        const auto message = json::parse(request.message, nullptr, false);
        found->second->post(message.dump(-1, ' ', false, json::error_handler_t::replace));
    } else if (request.operation == "disconnect") {
        native_.erase(found);
    } else {
        return answer_error("Invalid request.");
    }
    return answer_value("null");
}

void BackgroundServices::native_ended(long long id, std::string_view error) {
    const auto found = native_.find(id);
    if (found == native_.end())
        return;
    // error is only a view, so its text is copied into the JSON before the port is moved.
    call_("__veskaNative", text(json{{"port", id}, {"disconnect", true}, {"error", error}}));
    // Called from inside the port: it is let go on a later turn of the loop.
    ending_.push_back(std::move(found->second));
    native_.erase(found);
    // One idle source is enough for several ports that end in the same turn, as it clears the
    // whole list.
    if (!reap_.active()) {
        reap_.set(g_idle_add(
            [](gpointer self) -> gboolean {
                auto& services = *static_cast<BackgroundServices*>(self);
                services.reap_.forget();
                services.ending_.clear();
                return G_SOURCE_REMOVE;
            },
            this));
    }
}

void BackgroundServices::background_changed() {
    // From here on due alarms are queued again, until the next background sends "ready".
    ready_ = false;
    native_.clear();
}

}  // namespace veska::webkitgtk
