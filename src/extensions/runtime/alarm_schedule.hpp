#pragma once
// chrome.alarms without the timer: one extension's alarms by name, when each is due and how a
// repeating one goes on, and the answers to the background's calls. Times are milliseconds
// since the epoch, as the interface gives them (Date.now()). The engine only sets its timer to
// next_due() and calls take_due() when it fires.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veska::extensions {

// Chromium's shortest delay and period: one second for extensions loaded from a folder
// (unpacked), otherwise 30 seconds in Manifest V3 and one minute in V2. A shorter request is
// taken, and the alarm fires after the shortest allowed time.
double minimum_alarm_delay_ms(bool unpacked, int manifest_version);

// Chromium's limit of alarms per extension.
inline constexpr std::size_t kMostAlarms = 500;

struct Alarm {
    std::string name;
    double scheduled_time = 0;                // ms since the epoch, as the scripts see it
    std::optional<double> period_in_minutes;  // a repeating alarm
    double not_before = 0;                    // the earliest the timer may fire it
    bool persist_across_sessions = true;      // kept for the next run (alarm_store.hpp)
};

class AlarmTable {
  public:
    explicit AlarmTable(double minimum_ms) : minimum_ms_(minimum_ms) {}

    // create(name, info) with info as JSON ({when, delayInMinutes, periodInMinutes,
    // persistAcrossSessions}); an alarm
    // of the same name is replaced. The error text is Chromium's; empty when created.
    std::string create(std::string_view name, std::string_view info_json, double now_ms);
    const Alarm* get(std::string_view name) const;
    const std::vector<Alarm>& all() const { return alarms_; }
    // Alarms kept from an earlier run: each fires no sooner than the minimum from now, one
    // whose time has passed fires then, once.
    void restore(std::vector<Alarm> alarms, double now_ms);
    bool clear(std::string_view name);
    bool clear_all();

    // When the timer should fire next; none without alarms.
    std::optional<double> next_due() const;
    // The alarms due at now, in the order they were due. A repeating one is scheduled a
    // period later (never sooner than the minimum from now); the others are gone.
    std::vector<Alarm> take_due(double now_ms);

  private:
    double minimum_ms_;
    std::vector<Alarm> alarms_;
};

// {"name", "scheduledTime"[, "periodInMinutes"], "persistAcrossSessions"} as onAlarm and get
// give it in Chromium.
std::string alarm_json(const Alarm& alarm);

// One call of the background's alarms interface: operation create ({name, info}), get
// ({name}), getAll, clear ({name}), clearAll. The value is JSON; `changed` tells that the timer
// must be set anew.
struct AlarmAnswer {
    std::string value = "null";
    std::string error;
    bool changed = false;
};
AlarmAnswer apply_alarm_request(AlarmTable& table, std::string_view operation,
                                std::string_view argument_json, double now_ms);

}  // namespace veska::extensions
