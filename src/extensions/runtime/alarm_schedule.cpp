/*
 * Keeps an extension's alarms in a table keyed by name and decides when each one is due.
 * apply_alarm_request is the entry for the extension's calls: it unpacks the JSON argument, calls
 * the table and packs the answer. Every alarm carries two times, the scheduled one that the
 * extension sees and an earliest one that enforces the minimum delay; the later of the two counts.
 * The code reads no clock, so the caller passes the current time in milliseconds. next_due tells
 * when to wake, and take_due then hands over what has come due and reschedules the repeating
 * alarms.
 */
#include "extensions/runtime/alarm_schedule.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace veska::extensions {

using nlohmann::json;

namespace {

constexpr double kMinute = 60'000;

// Escapes everything beyond ASCII, and invalid UTF-8 becomes U+FFFD instead of raising an
// exception.
std::string text(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// A finite number, or none when the field is absent or null; false when it is something else.
bool number_field(const json& info, const char* name, std::optional<double>& out) {
    const auto found = info.find(name);
    if (found == info.end() || found->is_null())
        return true;
    if (!found->is_number())
        return false;
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

}  // namespace

// Gives 1 second for an unpacked extension whatever its manifest version, otherwise 30 seconds
// from version 3 on and 60 seconds below it.
double minimum_alarm_delay_ms(bool unpacked, int manifest_version) {
    if (unpacked)
        return 1'000;
    return manifest_version >= 3 ? 30'000 : kMinute;
}

// Returns an empty string on success, otherwise the error text. All checks on the input run before
// the table is touched, so a failed call leaves the existing alarms as they were.
std::string AlarmTable::create(std::string_view name, std::string_view info_json, double now_ms) {
    const auto info = json::parse(info_json, nullptr, false);
    if (!info.is_object())
        return "Invalid alarm information.";
    std::optional<double> when, delay, period;
    if (!number_field(info, "when", when) || !number_field(info, "delayInMinutes", delay) ||
        !number_field(info, "periodInMinutes", period))
        return "Invalid alarm information.";
    bool persist = true;
    if (const auto found = info.find("persistAcrossSessions");
        found != info.end() && !found->is_null()) {
        if (!found->is_boolean())
            return "Invalid alarm information.";
        persist = found->get<bool>();
    }
    if (when && delay)
        return "Cannot set both when and delayInMinutes.";
    if (!when && !delay && !period)
        return "Must set at least one of when, delayInMinutes, or periodInMinutes.";
    Alarm alarm;
    alarm.name = std::string(name);
    // Chromium's order: when, else the delay, else one period from now.
    if (when)
        alarm.scheduled_time = *when;
    else
        alarm.scheduled_time = now_ms + std::max(0.0, delay ? *delay : *period) * kMinute;
    alarm.period_in_minutes = period;
    // The scheduled time stays as requested and only the firing is held back. At now = 1,000,000
    // with a delay of 0.1 minutes and a minimum of 30,000, the alarm is scheduled for 1,006,000
    // but due at 1,030,000. A "when" in the past is likewise due one minimum from now.
    alarm.not_before = now_ms + minimum_ms_;
    alarm.persist_across_sessions = persist;
    const auto same = std::find_if(alarms_.begin(), alarms_.end(),
                                   [&](const Alarm& other) { return other.name == name; });
    // Replacing comes before the limit check, so an alarm can still be redefined when the table is
    // full.
    if (same != alarms_.end()) {
        *same = std::move(alarm);
        return {};
    }
    if (alarms_.size() >= kMostAlarms)
        return "An extension cannot have more than " + std::to_string(kMostAlarms) +
               " active alarms.";
    alarms_.push_back(std::move(alarm));
    return {};
}

// Alarms already in the table win over restored ones of the same name, and those beyond the limit
// are dropped. The scheduled times are kept, so an alarm that came due in the meantime fires one
// minimum delay from now.
void AlarmTable::restore(std::vector<Alarm> alarms, double now_ms) {
    for (auto& alarm : alarms) {
        if (alarms_.size() >= kMostAlarms || get(alarm.name))
            continue;
        alarm.not_before = now_ms + minimum_ms_;
        alarms_.push_back(std::move(alarm));
    }
}

// The pointer leads into the table's vector: creating, clearing or taking alarms can invalidate
// it.
const Alarm* AlarmTable::get(std::string_view name) const {
    const auto found = std::find_if(alarms_.begin(), alarms_.end(),
                                    [&](const Alarm& alarm) { return alarm.name == name; });
    return found == alarms_.end() ? nullptr : &*found;
}

bool AlarmTable::clear(std::string_view name) {
    const auto found = std::find_if(alarms_.begin(), alarms_.end(),
                                    [&](const Alarm& alarm) { return alarm.name == name; });
    if (found == alarms_.end())
        return false;
    alarms_.erase(found);
    return true;
}

// Reports true even for an empty table; a caller that needs to know whether anything went must
// look beforehand.
bool AlarmTable::clear_all() {
    alarms_.clear();
    return true;
}

namespace {

// Shared by next_due and take_due, so the time to wake and the test for being due cannot drift
// apart.
double due_at(const Alarm& alarm) {
    return std::max(alarm.scheduled_time, alarm.not_before);
}

}  // namespace

// Gives nothing for an empty table, meaning there is no time to wait for.
std::optional<double> AlarmTable::next_due() const {
    std::optional<double> next;
    for (const auto& alarm : alarms_) {
        if (!next || due_at(alarm) < *next)
            next = due_at(alarm);
    }
    return next;
}

std::vector<Alarm> AlarmTable::take_due(double now_ms) {
    std::vector<Alarm> due;
    std::vector<Alarm> kept;
    for (auto& alarm : alarms_) {
        if (due_at(alarm) > now_ms) {
            kept.push_back(std::move(alarm));
            continue;
        }
        // A copy goes out before the rescheduling below, so the receiver sees the time this firing
        // was scheduled for, not the next one.
        due.push_back(alarm);
        if (alarm.period_in_minutes) {
            // Missed periods are not made up one by one: the next time lies ahead of now.
            alarm.scheduled_time =
                std::max(alarm.scheduled_time + std::max(0.0, *alarm.period_in_minutes) * kMinute,
                         now_ms + minimum_ms_);
            alarm.not_before = now_ms + minimum_ms_;
            kept.push_back(std::move(alarm));
        }
    }
    alarms_ = std::move(kept);
    // Alarms are delivered in the order they came due, and those with equal times keep their table
    // order.
    std::stable_sort(due.begin(), due.end(),
                     [](const Alarm& a, const Alarm& b) { return due_at(a) < due_at(b); });
    return due;
}

std::string alarm_json(const Alarm& alarm) {
    json out = {{"name", alarm.name}, {"scheduledTime", alarm.scheduled_time}};
    if (alarm.period_in_minutes)
        out["periodInMinutes"] = *alarm.period_in_minutes;
    out["persistAcrossSessions"] = alarm.persist_across_sessions;
    return text(out);
}

AlarmAnswer apply_alarm_request(AlarmTable& table, std::string_view operation,
                                std::string_view argument_json, double now_ms) {
    const auto argument = json::parse(argument_json, nullptr, false);
    AlarmAnswer answer;
    // A missing or null name leaves this empty, and the empty string is a name like any other:
    // such a create and a later get without a name meet the same alarm.
    std::string name;
    if (argument.is_object() && argument.contains("name")) {
        if (!argument["name"].is_string() && !argument["name"].is_null()) {
            answer.error = "Invalid alarm name.";
            return answer;
        }
        if (argument["name"].is_string())
            name = argument["name"].get<std::string>();
    }
    if (operation == "create") {
        // Missing info becomes JSON null, which create rejects as invalid, so the case needs no
        // check of its own.
        const auto info =
            argument.is_object() && argument.contains("info") ? argument["info"] : json();
        answer.error = table.create(name, text(info), now_ms);
        answer.changed = answer.error.empty();
    } else if (operation == "get") {
        const auto* alarm = table.get(name);
        answer.value = alarm ? alarm_json(*alarm) : "null";
    } else if (operation == "getAll") {
        std::string list = "[";
        // The list starts with its bracket, so a length above 1 means an entry is already there
        // and a comma is due.
        for (const auto& alarm : table.all())
            list += (list.size() > 1 ? "," : "") + alarm_json(alarm);
        answer.value = list + "]";
    } else if (operation == "clear") {
        answer.changed = table.clear(name);
        answer.value = answer.changed ? "true" : "false";
    } else if (operation == "clearAll") {
        // Has to be read before the table is emptied, since clear_all answers true either way.
        answer.changed = !table.all().empty();
        answer.value = table.clear_all() ? "true" : "false";
    } else {
        answer.error = "Invalid request.";
    }
    return answer;
}

}  // namespace veska::extensions
